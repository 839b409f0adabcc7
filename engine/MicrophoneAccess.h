#pragma once

namespace juce { class AudioIODevice; }

namespace corvane
{

/** Microphone-access status of an input device: 0 not decided yet, 1 restricted,
    2 denied, 3 granted (or no permission needed). Linux audio has no permission
    model, so every device reports 3 and the engine never polls. */
int microphoneAccessStatus (juce::AudioIODevice* device);

/** Whether this platform asks the user for microphone access at all. */
bool platformHasMicrophonePermission();

} // namespace corvane
