#pragma once

#include "JackLibrary.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace corvane
{

/**
    The device type "JACK" of the tuner's device manager, in place of the
    framework's (same name, same device names, the same client `Corvane` with
    the same ports), whose devices close their client when the server goes away
    (JackDevice). A device is a JACK client offering ports: its name is the
    client's, as an input when it has output ports, as an output when it has
    input ports. Message thread only.
*/
class JackDeviceType : public juce::AudioIODeviceType
{
public:
    /** Lists devices only when `jack` is loaded (nullptr: libjack is not installed). */
    explicit JackDeviceType (const JackLibrary* jack = JackLibrary::get());

    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

    /** Opened for each scan, and closed again. */
    static constexpr const char* scanClientName = "JuceJackDummy";

private:
    const JackLibrary* jack;
    juce::StringArray inputNames, outputNames;

    JUCE_DECLARE_NON_COPYABLE (JackDeviceType)
};

} // namespace corvane
