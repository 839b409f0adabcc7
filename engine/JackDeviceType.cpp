#include "JackDeviceType.h"

#include "JackDevice.h"

namespace corvane
{

JackDeviceType::JackDeviceType (const JackLibrary* j)
    : juce::AudioIODeviceType ("JACK"),
      jack (j)
{}

void JackDeviceType::scanForDevices()
{
    inputNames.clear();
    outputNames.clear();
    if (jack == nullptr)
        return;

    jack_client_t* scanner = jack->openClient (scanClientName);
    if (scanner == nullptr)
        return; // no server: no device

    // Each client with ports, but the tuner's own: one with output ports is an
    // input device, one with input ports an output device.
    const auto addClientsWith = [&] (unsigned long portFlags, juce::StringArray& names) {
        if (const char** ports = jack->getPorts (scanner, nullptr, nullptr, portFlags))
        {
            for (auto** port = ports; *port != nullptr; ++port)
            {
                const auto owner = juce::String::fromUTF8 (*port).upToFirstOccurrenceOf (":", false, false);
                if (owner != JackDevice::clientName)
                    names.addIfNotAlreadyThere (owner);
            }
            jack->free (ports);
        }
    };
    addClientsWith (JackPortIsOutput, inputNames);
    addClientsWith (JackPortIsInput, outputNames);
    jack->closeClient (scanner);
}

juce::StringArray JackDeviceType::getDeviceNames (bool wantInputNames) const
{
    return wantInputNames ? inputNames : outputNames;
}

int JackDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    if (auto* d = dynamic_cast<JackDevice*> (device))
        return asInput ? inputNames.indexOf (d->inputName) : outputNames.indexOf (d->outputName);
    return -1;
}

juce::AudioIODevice* JackDeviceType::createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName)
{
    if (jack == nullptr || (! inputNames.contains (inputDeviceName) && ! outputNames.contains (outputDeviceName)))
        return nullptr;
    // The type outlives its devices: the manager deletes its device before its types.
    return new JackDevice (*jack, inputDeviceName, outputDeviceName, [this] { callDeviceChangeListeners(); });
}

} // namespace corvane
