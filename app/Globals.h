#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

class tuneComponent;

/** The one audio device manager of the program. Created on first use. */
extern std::shared_ptr<juce::AudioDeviceManager> globalAudioDeviceManager;

/** The one tuning engine; created by the main window, released first when it goes. */
extern std::shared_ptr<tuneComponent> globalTuneComponent;

/** Set once setupAudioChannels has run the engine's audio set-up. */
extern bool engineAudioSetupDone;

/** Returns globalAudioDeviceManager, creating it when needed. */
std::shared_ptr<juce::AudioDeviceManager> getOrCreateAudioDeviceManager();
