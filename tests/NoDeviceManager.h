#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace corvane::test
{

/** A device manager on a machine without any audio device: it knows no device types. */
struct NoDeviceManager : juce::AudioDeviceManager
{
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>&) override {}
};

} // namespace corvane::test
