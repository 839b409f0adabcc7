// Test runner for the classes that need JUCE: the message manager exists for the
// whole run, as in the program. HOME points at a private folder, so the settings
// and device state the tests write never touch the user's own.

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>

int main (int argc, char** argv)
{
    const auto home = juce::File::createTempFile ("corvane-home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    unsetenv ("XDG_CONFIG_HOME");

    // Make JUCE treat this as a standalone app, as the program is: it then sets
    // up Xlib for threads and installs its X error handlers (without them the
    // harmless BadAtom errors of a window-manager-less Xvfb end the process).
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };

    // JUCE loads the X libraries at run time and unloads them at shutdown, after
    // which LeakSanitizer cannot name the module of their one-off allocations.
    // Holding them loaded lets tests/lsan.supp name them.
    for (auto* library : { "libX11.so.6", "libXext.so.6", "libXcursor.so.1", "libXinerama.so.1", "libXrandr.so.2", "libxcb.so.1" })
        dlopen (library, RTLD_NOW | RTLD_GLOBAL);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }
    home.deleteRecursively();
    return result;
}
