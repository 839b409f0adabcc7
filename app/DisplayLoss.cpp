#include "DisplayLoss.h"

#include "ShutdownDeadline.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include <dlfcn.h>
#include <unistd.h>

namespace displayLoss
{
namespace
{
void (*ending)() = nullptr;
std::atomic<bool> endingStarted { false };

/** Never returns: returning lets the window system's library call exit(). */
[[noreturn]] void waitForTheEnd()
{
    for (;;)
        std::this_thread::sleep_for (std::chrono::seconds (1));
}

extern "C" int onDisplayConnectionLost (void*)
{
    if (endingStarted.exchange (true))
        waitForTheEnd(); // another thread is ending the program, or the deadline will

    std::fputs ("corvane: lost the connection to the display; quitting.\n", stderr);
    shutdownDeadline::arm (endingTime, exitCode);

    // The engine is the message thread's: another thread (one that noticed the
    // loss first) leaves it alone and waits for the deadline.
    if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
        waitForTheEnd();

    if (ending != nullptr)
        ending();
    std::fflush (nullptr);
    ::_exit (exitCode);
}
} // namespace

bool installHandler (void (*endInOrder)())
{
    // The library the framework has loaded (RTLD_NOLOAD: never a second copy).
    void* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
    if (x11 == nullptr)
        return false;

    using IoErrorHandler = int (*) (void*);
    using SetIoErrorHandler = IoErrorHandler (*) (IoErrorHandler);
    auto setHandler = reinterpret_cast<SetIoErrorHandler> (dlsym (x11, "XSetIOErrorHandler"));
    if (setHandler == nullptr)
    {
        dlclose (x11);
        return false;
    }
    ending = endInOrder;
    setHandler (onDisplayConnectionLost);
    dlclose (x11); // the framework keeps it loaded
    return true;
}
} // namespace displayLoss
