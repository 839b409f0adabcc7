#include "AlertBoxes.h"
#include "CommandLine.h"
#include "RepaintRate.h"
#include "corvaneFirstClass.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <BinaryData.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

/** The application object: a splash screen while the main window and the audio
    are set up, then the window until the user quits. */
namespace
{
/** SIGTERM, SIGINT and SIGHUP write a byte into this pipe (write is one of the few
    calls a signal handler may make); the message loop watches its read end along
    with the display's, so a quit request wakes it at once and nothing polls. */
int quitPipe[2] = { -1, -1 };

extern "C" void onQuitSignal (int)
{
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write (quitPipe[1], &byte, 1); // a full pipe already holds a request
    errno = savedErrno;
}

void installQuitSignalHandlers()
{
    if (::pipe2 (quitPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // no pipe: the signals keep their default action and still end the program

    struct sigaction action
    {};
    action.sa_handler = onQuitSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : { SIGTERM, SIGINT, SIGHUP })
        sigaction (signalNumber, &action, nullptr);
}

/** Empties the pipe; true when it held a request. */
bool takeQuitRequests (int fd)
{
    bool any = false;
    char bytes[16];
    while (::read (fd, bytes, sizeof (bytes)) > 0)
        any = true;
    return any;
}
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

    ~corvane() override { mainWindow.reset(); }

    const juce::String getApplicationName() override { return "Corvane"; }
    const juce::String getApplicationVersion() override { return JUCE_APPLICATION_VERSION_STRING; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        // Asked to stop by the system or a script: quit as the window's close
        // button does, so the audio device and JACK are let go cleanly.
        installQuitSignalHandlers();
        installModalAlertBoxes();
        if (quitPipe[0] >= 0)
            juce::LinuxEventLoop::registerFdCallback (quitPipe[0], [this] (int fd) {
                if (takeQuitRequests (fd))
                    systemRequestedQuit();
            });

        repaintRate::capDisplayRefreshRates();
        mainWindow = std::make_shared<corvaneFirstClass>();
        splash->deleteAfterDelay (juce::RelativeTime::seconds (0.001), true);
    }

    void shutdown() override
    {
        if (quitPipe[0] >= 0)
            juce::LinuxEventLoop::unregisterFdCallback (quitPipe[0]);
        delete splash.getComponent(); // null once it has deleted itself
    }

    void systemRequestedQuit() override { quit(); }

    void anotherInstanceStarted (const juce::String&) override {}

private:
    juce::Component::SafePointer<juce::SplashScreen> splash;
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
