/*
 * Answers both microphone permission questions with constants, without looking at the device.
 */
#include "MicrophoneAccess.h"

namespace corvane
{

MicrophoneStatus microphoneAccessStatus (juce::AudioIODevice*)
{
    return MicrophoneStatus::granted;
}

bool platformHasMicrophonePermission()
{
    return false;
}

} // namespace corvane
