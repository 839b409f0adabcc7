#include "Globals.h"

#include "engine/tuneComponent.h"

std::shared_ptr<juce::AudioDeviceManager>& globalAudioDeviceManager = *new std::shared_ptr<juce::AudioDeviceManager>();
std::shared_ptr<tuneComponent>& globalTuneComponent = *new std::shared_ptr<tuneComponent>();
bool engineAudioSetupDone = false;

std::shared_ptr<juce::AudioDeviceManager> getOrCreateAudioDeviceManager()
{
    if (globalAudioDeviceManager == nullptr)
        globalAudioDeviceManager = std::make_shared<juce::AudioDeviceManager>();
    return globalAudioDeviceManager;
}

void finishEngineBeforeImmediateExit()
{
    if (globalTuneComponent != nullptr)
        globalTuneComponent->finishWithoutClosingDevice();
}
