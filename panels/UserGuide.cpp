/*
 * Works out the guide's path from the executable's: /usr/bin/x leads to
 * /usr/share/doc/corvane/user-guide.html, unless only the copy beside the binary exists.
 */
#include "UserGuide.h"

namespace corvane
{

juce::File userGuideFile (const juce::File& executable)
{
    const auto folder = executable.getParentDirectory();
    const auto installed = folder.getSiblingFile ("share").getChildFile ("doc/corvane/user-guide.html");
    const auto besideBinary = folder.getChildFile ("doc/user-guide.html");
    if (besideBinary.existsAsFile() && ! installed.existsAsFile())
        return besideBinary;
    return installed;
}

} // namespace corvane
