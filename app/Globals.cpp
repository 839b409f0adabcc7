#include "Globals.h"

#include "engine/tuneComponent.h"

std::shared_ptr<juce::AudioDeviceManager> globalAudioDeviceManager;
std::shared_ptr<tuneComponent> globalTuneComponent;
bool engineAudioSetupDone = false;

std::shared_ptr<juce::AudioDeviceManager> getOrCreateAudioDeviceManager()
{
    if (globalAudioDeviceManager == nullptr)
        globalAudioDeviceManager = std::make_shared<juce::AudioDeviceManager>();
    return globalAudioDeviceManager;
}
