#pragma once

/** SIGTERM, SIGINT and SIGHUP, as the system, a script or Ctrl-C send them.

    The first one asks the message loop to quit as the window's close button
    does (the handler writes a byte into a pipe the loop watches: write is one
    of the few calls a signal handler may make). A second one ends the process
    at once with _exit, whatever the loop is doing: a loop that hangs, or has
    ended without the process ending, cannot answer the first.
    (Not in namespace corvane: the application class of Main.cpp has that name.) */
namespace quitSignals
{
/** Exit status after a second signal: as a shell reports a process ended by it. */
constexpr int exitCodeForSignal (int signalNumber)
{
    return 128 + signalNumber;
}

/** Installs the handlers. Returns the pipe's read end, readable once a
    request came, or -1 when no pipe could be made (the signals then keep their
    default action and still end the program). */
int install();

/** Empties the pipe; true when it held a request. */
bool takeRequests (int readEnd);
} // namespace quitSignals
