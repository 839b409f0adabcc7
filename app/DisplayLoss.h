#pragma once

#include <chrono>

/** What the program does when its connection to the display breaks (the
    display server stopped or crashed, a remote session dropped, the user
    logged out).

    The window system's library reports it to one handler and, by default,
    then calls exit() from inside whatever call noticed it: static destructors
    then run while other threads still work, and closing a sound server's
    client from there can wait for ever. The framework's own handler only asks
    its message loop to stop, and returns into that exit. The handler installed
    here instead ends the program in order, within a deadline, and never
    returns: it says so on standard error, arms the shutdown deadline, runs the
    given ending on the message thread (off it, it only waits for that thread
    or the deadline), and ends the process with _exit.
    (Not in namespace corvane: the application class of Main.cpp has that name.) */
namespace displayLoss
{
/** The process's exit status when the display is lost (the window system's
    own default too). */
constexpr int exitCode = 1;

/** How long the ending may take before the deadline ends the process. */
constexpr std::chrono::milliseconds endingTime { 3000 };

/** Installs the handler in place of the framework's. Call it once the
    framework has connected to the display (it installs its own handler then),
    on the message thread. `endInOrder` runs at most once; it must not need the
    display. Returns false when the window system's library is not loaded. */
bool installHandler (void (*endInOrder)());
} // namespace displayLoss
