#include "corvaneFirstClass.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <BinaryData.h>

/** The application object: a splash screen while the main window and the audio
    are set up, then the window until the user quits. */
class corvane : public juce::JUCEApplication
{
public:
    corvane()
    {
        // The splash screen deletes itself; the application never deletes it.
        splash = new juce::SplashScreen ("Welcome to Corvane!",
                                         juce::ImageCache::getFromMemory (CorvaneAssets::splash_png, CorvaneAssets::splash_pngSize),
                                         true);
    }

    ~corvane() override
    {
        mainWindow.reset();
    }

    const juce::String getApplicationName() override { return "Corvane"; }
    const juce::String getApplicationVersion() override { return JUCE_APPLICATION_VERSION_STRING; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        mainWindow = std::make_shared<corvaneFirstClass>();
        splash->deleteAfterDelay (juce::RelativeTime::seconds (0.001), true);
    }

    void shutdown() override {}

    void systemRequestedQuit() override
    {
        quit();
    }

    void anotherInstanceStarted (const juce::String&) override {}

private:
    juce::SplashScreen* splash = nullptr;
    std::shared_ptr<corvaneFirstClass> mainWindow;
};

START_JUCE_APPLICATION (corvane)
