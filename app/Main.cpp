#include "AlertBoxes.h"
#include "CommandLine.h"
#include "corvaneFirstClass.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <BinaryData.h>

#include <atomic>
#include <csignal>
#include <cstdio>

/** The application object: a splash screen while the main window and the audio
    are set up, then the window until the user quits. */
namespace
{
/** Set by SIGTERM, SIGINT or SIGHUP; a plain lock-free store is all a signal
    handler may do. The application polls it on the message thread. */
std::atomic<bool> quitSignalled { false };

extern "C" void onQuitSignal (int)
{
    quitSignalled.store (true);
}

void installQuitSignalHandlers()
{
    struct sigaction action
    {};
    action.sa_handler = onQuitSignal;
    sigemptyset (&action.sa_mask);
    for (int signalNumber : { SIGTERM, SIGINT, SIGHUP })
        sigaction (signalNumber, &action, nullptr);
}
} // namespace

class corvane : public juce::JUCEApplication,
                private juce::Timer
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
        // Asked to stop by the system or a script: quit as the window's close
        // button does, so the audio device and JACK are let go cleanly.
        installQuitSignalHandlers();
        installModalAlertBoxes();
        startTimer (quitSignalPollMilliseconds);

        mainWindow = std::make_shared<corvaneFirstClass>();
        splash->deleteAfterDelay (juce::RelativeTime::seconds (0.001), true);
    }

    void shutdown() override { stopTimer(); }

    void systemRequestedQuit() override
    {
        quit();
    }

    void anotherInstanceStarted (const juce::String&) override {}

private:
    static constexpr int quitSignalPollMilliseconds = 100;

    void timerCallback() override
    {
        if (quitSignalled.exchange (false))
            systemRequestedQuit();
    }

    juce::SplashScreen* splash = nullptr;
    std::shared_ptr<corvaneFirstClass> mainWindow;
};

JUCE_CREATE_APPLICATION_DEFINE (corvane)

int main (int argc, char* argv[])
{
    // Options are answered before the framework starts: they need no display.
    const auto action = commandLine::parseCommandLine ({ argv + 1, argv + argc }, JUCE_APPLICATION_VERSION_STRING);
    if (action.kind == commandLine::CommandLineAction::Kind::printAndExit)
    {
        std::fputs (action.out.c_str(), stdout);
        std::fputs (action.err.c_str(), stderr);
        return action.exitCode;
    }

    if (const auto problem = commandLine::graphicalDisplayProblem(); ! problem.empty())
    {
        std::fprintf (stderr, "%s\n", problem.c_str());
        return 1;
    }

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
