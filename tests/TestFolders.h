#pragma once

#include <juce_core/juce_core.h>

namespace corvane::test
{

/** A fresh temporary folder, deleted with the object. */
struct TempFolder
{
    TempFolder()
        : folder (juce::File::createTempFile ("corvane-test"))
    {
        folder.createDirectory();
    }
    ~TempFolder() { folder.deleteRecursively(); }

    juce::File operator/ (const juce::String& name) const { return folder.getChildFile (name); }

    juce::File folder;
};

/** Where the fixtures of the tests live (tests/fixtures). */
inline juce::File fixture (const juce::String& name)
{
    return juce::File (__FILE__).getParentDirectory().getChildFile ("fixtures").getChildFile (name);
}

} // namespace corvane::test
