#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace corvane
{

/**
    The framework's device manager with the tuner's own JACK device type
    (JackDeviceType, which closes its client when the server goes away) in the
    framework's place: the same type name "JACK", at the same place in the list.
*/
class TunerDeviceManager : public juce::AudioDeviceManager
{
protected:
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override;
};

} // namespace corvane
