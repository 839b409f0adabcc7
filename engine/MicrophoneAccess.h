#pragma once

namespace juce
{
class AudioIODevice;
}

namespace corvane
{

/** Whether the user let the program use the audio input. */
enum class MicrophoneStatus
{
    undecided,  // not asked yet (asking now)
    restricted, // not the user's to decide
    denied,
    granted // or no permission needed
};

/** Microphone-access status of an input device. Linux audio has no permission
    model, so every device reports `granted` and the engine never polls. */
MicrophoneStatus microphoneAccessStatus (juce::AudioIODevice* device);

/** Whether this platform asks the user for microphone access at all. */
bool platformHasMicrophonePermission();

} // namespace corvane
