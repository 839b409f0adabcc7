#include "QuitSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <initializer_list>

#include <fcntl.h>
#include <unistd.h>

namespace quitSignals
{
namespace
{
int quitPipe[2] = { -1, -1 };

// Lock-free, so the handler may touch it; counts every quit signal of any kind.
std::atomic<int> signalsReceived { 0 };
static_assert (std::atomic<int>::is_always_lock_free);

extern "C" void onQuitSignal (int signalNumber)
{
    if (signalsReceived.fetch_add (1) > 0)
        ::_exit (exitCodeForSignal (signalNumber)); // asked before: the loop did not answer

    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write (quitPipe[1], &byte, 1); // a full pipe already holds a request
    errno = savedErrno;
}
} // namespace

int install()
{
    if (quitPipe[0] < 0 && ::pipe2 (quitPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return -1;

    struct sigaction action
    {};
    action.sa_handler = onQuitSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : { SIGTERM, SIGINT, SIGHUP })
        sigaction (signalNumber, &action, nullptr);
    return quitPipe[0];
}

bool takeRequests (int readEnd)
{
    bool any = false;
    char bytes[16];
    while (::read (readEnd, bytes, sizeof (bytes)) > 0)
        any = true;
    return any;
}
} // namespace quitSignals
