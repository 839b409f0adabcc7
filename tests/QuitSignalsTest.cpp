// The program's quit signals: the first one only leaves a request for the
// message loop; a second one ends the process at once, even when the loop never
// reads the first (it hangs, or has already ended). Run in a child process each.

#include "app/QuitSignals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

namespace
{
/** Child's exit codes for what must not happen. */
constexpr int noPipe = 3, firstSignalLeftNoRequest = 4, secondSignalIgnored = 5;

/** In the child: one signal, its request checked, then another. */
[[noreturn]] void firstThenSecond (int first, int second, bool loopReadsTheFirst)
{
    const int readEnd = quitSignals::install();
    if (readEnd < 0)
        ::_exit (noPipe);
    raise (first);
    std::fputs ("still running after the first signal\n", stderr);
    if (loopReadsTheFirst && ! quitSignals::takeRequests (readEnd))
        ::_exit (firstSignalLeftNoRequest);
    raise (second);
    ::_exit (secondSignalIgnored);
}
} // namespace

TEST (QuitSignals, TheFirstLeavesARequestTheSecondEndsTheProcess)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    struct Case
    {
        int first, second;
        bool loopReadsTheFirst;
    };
    for (const auto c : { Case { SIGTERM, SIGTERM, true }, Case { SIGTERM, SIGTERM, false }, Case { SIGHUP, SIGINT, false },
                          Case { SIGINT, SIGTERM, true } })
    {
        SCOPED_TRACE (std::string (strsignal (c.first)) + " then " + strsignal (c.second));
        EXPECT_EXIT (firstThenSecond (c.first, c.second, c.loopReadsTheFirst),
                     ::testing::ExitedWithCode (quitSignals::exitCodeForSignal (c.second)), "still running after the first signal");
    }
}
