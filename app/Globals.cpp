/*
 * Holds the program's audio device manager and engine in heap-allocated pointers that are never
 * deleted, so their owners must reset them.
 */
#include "Globals.h"

#include "GlobalEngine.h"
#include "engine/TunerDeviceManager.h"
#include "engine/TunerEngine.h"

std::shared_ptr<juce::AudioDeviceManager>& globalAudioDeviceManager = *new std::shared_ptr<juce::AudioDeviceManager>();
std::shared_ptr<corvane::TunerEngine>& globalEngine = *new std::shared_ptr<corvane::TunerEngine>();
bool engineAudioSetupDone = false;

std::shared_ptr<juce::AudioDeviceManager> getOrCreateAudioDeviceManager()
{
    // After a reset the next call builds a new manager.
    if (globalAudioDeviceManager == nullptr)
        globalAudioDeviceManager = std::make_shared<corvane::TunerDeviceManager>();
    return globalAudioDeviceManager;
}

void finishEngineBeforeImmediateExit()
{
    // The display can be lost before an engine exists.
    if (globalEngine != nullptr)
        globalEngine->finishWithoutClosingDevice();
}
