#pragma once

#include <juce_core/juce_core.h>

namespace corvane
{

/** The user's guide that ships with the program: installed in
    <prefix>/share/doc/corvane beside <prefix>/bin, or, in a build tree, copied
    next to the binary. The first of those that exists; else the installed place. */
juce::File userGuideFile (const juce::File& executable = juce::File::getSpecialLocation (juce::File::currentExecutableFile));

} // namespace corvane
