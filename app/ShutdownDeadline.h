#pragma once

#include <chrono>

/** The latest moment the program may end once it has begun to end.

    Ending can hang in places the program does not own: a sound server that
    went away at the same moment can leave its client library waiting for ever
    while the device is closed. Once armed, the deadline ends the process with
    _exit when the time is up, whatever the program is doing then.
    (Not in namespace corvane: the application class of Main.cpp has that name.) */
namespace shutdownDeadline
{
/** Starts the count: `exitCode` is the process's status if the time runs out.
    Only the first call counts; later ones keep the earlier, already running
    deadline. Safe from any thread, not from a signal handler. */
void arm (std::chrono::milliseconds timeLeft, int exitCode);

/** True once arm() was called. */
bool isArmed();
} // namespace shutdownDeadline
