#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

// Both are released by their owners while the program ends (the engine by the
// main window, the manager by the application's shutdown), never by a static
// destructor: the holders themselves are never destroyed. A process that ends
// through exit() from elsewhere (a library giving up) then runs no engine or
// device code after the framework's own statics are gone.

/** The one audio device manager of the program. Created on first use. */
extern std::shared_ptr<juce::AudioDeviceManager>& globalAudioDeviceManager;

/** Set once setupAudioChannels has run the engine's audio set-up. */
extern bool engineAudioSetupDone;

/** Returns globalAudioDeviceManager, creating it when needed. */
std::shared_ptr<juce::AudioDeviceManager> getOrCreateAudioDeviceManager();

/** For a process about to end with _exit (its display is gone): the engine, if
    any, ends its work in order and leaves the audio device to the process's end
    (corvane::TunerEngine::finishWithoutClosingDevice). Message thread. */
void finishEngineBeforeImmediateExit();
