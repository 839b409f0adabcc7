/*
 * Settles what can be decided before the framework starts: whether the arguments ask for text
 * instead of the tuner, and whether an X display can be reached. The parser only fills in an
 * action; main() prints its two texts and returns its exit code. The display check runs after
 * that, so the options also work without a desktop session.
 */
#include "CommandLine.h"

#include "ui/Layout.h"

#include <cstdlib>
#include <dlfcn.h>

namespace commandLine
{

namespace
{
const char* const usage = "usage: corvane [--help | --version | --print-layout]\n"
                          "\n"
                          "Corvane shows, for all six strings of a guitar in standard tuning, whether each\n"
                          "string sounds and how far it is off in hertz. Started without options it opens\n"
                          "its window and listens to the first input of the audio device.\n"
                          "\n"
                          "  --help     print this text and exit\n"
                          "  --version  print the version and exit\n"
                          "  --print-layout  print the window's title, picture size, default frequency\n"
                          "             range and tab sizes as name=value lines and exit\n"
                          "\n"
                          "Settings: ~/.config/corvane/. User's guide: the Help tab, or man corvane.\n";
} // namespace

CommandLineAction parseCommandLine (const std::vector<std::string>& arguments, const std::string& version)
{
    CommandLineAction action;
    if (arguments.empty())
        return action;

    // Set before the options are compared, so any argument at all keeps the tuner from starting;
    // the exit code stays 0 unless the end of the function is reached.
    action.kind = CommandLineAction::Kind::printAndExit;
    const auto& first = arguments.front();
    if (arguments.size() == 1 && (first == "--help" || first == "-h"))
    {
        action.out = usage;
        return action;
    }
    if (arguments.size() == 1 && first == "--version")
    {
        action.out = "Corvane " + version + "\n";
        return action;
    }

    if (arguments.size() == 1 && first == "--print-layout")
    {
        action.out = corvane::layout::shellLines (version);
        return action;
    }

    // A known option followed by anything else ends here too: "--version x" has two arguments,
    // fails each size check and exits with 2.
    action.exitCode = 2;
    action.err = "corvane: unknown option '" + first + "'\n" + usage;
    return action;
}

std::string graphicalDisplayProblem()
{
    // An empty DISPLAY counts as unset, and the pointer is kept to name the display if opening it
    // fails.
    const char* display = std::getenv ("DISPLAY");
    if (display == nullptr || *display == '\0')
        return "corvane needs a graphical display (DISPLAY is not set); start it from a desktop session.";

    // The window system is loaded at run time, as the framework does, so the
    // program itself does not link it.
    void* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (x11 == nullptr)
        return "corvane needs a graphical display, but the X11 library (libX11.so.6) is missing.";

    using OpenDisplay = void* (*) (const char*);
    using CloseDisplay = int (*) (void*);
    auto open = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
    auto close = reinterpret_cast<CloseDisplay> (dlsym (x11, "XCloseDisplay"));
    std::string problem;
    // Both functions must be found before a connection is tried, since one that opens must also be
    // closed. Passing null makes XOpenDisplay use DISPLAY.
    if (open == nullptr || close == nullptr)
        problem = "corvane needs a graphical display, but the X11 library could not be used.";
    else if (void* connection = open (nullptr))
        close (connection);
    else
        problem = std::string ("corvane needs a graphical display, but cannot open display '") + display + "'.";
    dlclose (x11);
    return problem;
}

} // namespace commandLine
