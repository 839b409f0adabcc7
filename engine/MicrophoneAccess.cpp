#include "MicrophoneAccess.h"

namespace corvane
{

int microphoneAccessStatus (juce::AudioIODevice*)
{
    return 3;
}

bool platformHasMicrophonePermission()
{
    return false;
}

} // namespace corvane
