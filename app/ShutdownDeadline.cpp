#include "ShutdownDeadline.h"

#include <atomic>
#include <cstdio>
#include <thread>

#include <unistd.h>

namespace shutdownDeadline
{
namespace
{
std::atomic<bool> armed { false };
}

void arm (std::chrono::milliseconds timeLeft, int exitCode)
{
    if (armed.exchange (true))
        return;

    // A thread of its own, detached: it owns nothing of the program, so the
    // normal end of the process may come first and simply takes it along.
    std::thread ([timeLeft, exitCode] {
        std::this_thread::sleep_for (timeLeft);
        static constexpr char message[] = "corvane: did not end in time; ending now.\n";
        [[maybe_unused]] const auto written = ::write (STDERR_FILENO, message, sizeof (message) - 1);
        ::_exit (exitCode);
    }).detach();
}

bool isArmed()
{
    return armed.load();
}
} // namespace shutdownDeadline
