#include "AlertBoxes.h"
#include "CommandLine.h"
#include "DisplayLoss.h"
#include "Globals.h"
#include "QuitSignals.h"
#include "RepaintRate.h"
#include "ShutdownDeadline.h"
#include "corvaneFirstClass.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <BinaryData.h>

#include <cstdio>

/** The application object: a splash screen while the main window and the audio
    are set up, then the window until the user quits. */
namespace
{
/** How long quitting may take once asked for: closing the audio device waits
    for the sound server, which may be gone or stuck (shutdownDeadline). */
constexpr std::chrono::milliseconds quittingTime { 5000 };
/** The status when that time ran out: not a clean end. */
constexpr int quitTookTooLongExitCode = 1;
} // namespace

class corvane : public juce::JUCEApplication
{
public:
    corvane()
    {
        // The splash screen deletes itself once shown long enough; a quit
        // before that (a signal at start-up) deletes it in shutdown().
        splash = new juce::SplashScreen ("Welcome to Corvane!",
                                         juce::ImageCache::getFromMemory (CorvaneAssets::splash_png, CorvaneAssets::splash_pngSize), true);
    }

    const juce::String getApplicationName() override { return "Corvane"; }
    const juce::String getApplicationVersion() override { return JUCE_APPLICATION_VERSION_STRING; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        // Asked to stop by the system or a script: quit as the window's close
        // button does, so the audio device and JACK are let go cleanly.
        quitPipe = quitSignals::install();
        installModalAlertBoxes();
        if (quitPipe >= 0)
            juce::LinuxEventLoop::registerFdCallback (quitPipe, [this] (int fd) {
                if (quitSignals::takeRequests (fd))
                    systemRequestedQuit();
            });

        repaintRate::capDisplayRefreshRates();
        // The framework has connected to the display (the splash screen is on
        // it) and installed its handler: this one replaces it.
        displayLoss::installHandler (finishEngineBeforeImmediateExit); // the window is left alone: it needs the display
        mainWindow = std::make_shared<corvaneFirstClass>();
        splash->deleteAfterDelay (juce::RelativeTime::seconds (0.001), true);
    }

    void shutdown() override
    {
        if (quitPipe >= 0)
            juce::LinuxEventLoop::unregisterFdCallback (quitPipe);
        delete splash.getComponent(); // null once it has deleted itself

        // Everything that talks to the audio device ends here, before main()
        // returns: nothing of it is left for static destructors.
        mainWindow.reset();
        globalAudioDeviceManager.reset();
    }

    void systemRequestedQuit() override
    {
        shutdownDeadline::arm (quittingTime, quitTookTooLongExitCode);
        quit();
    }

    void anotherInstanceStarted (const juce::String&) override {}

private:
    juce::Component::SafePointer<juce::SplashScreen> splash;
    std::shared_ptr<corvaneFirstClass> mainWindow;
    int quitPipe = -1;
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
