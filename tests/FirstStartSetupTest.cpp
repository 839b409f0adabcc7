// The block size and rate a first start sets the device to, from what it offers.

#include "engine/FirstStartSetup.h"

#include <gtest/gtest.h>

using corvane::chooseFirstStartSetup;
using corvane::FirstStartSetup;

// Runs a table of offered sizes and rates through chooseFirstStartSetup and compares both fields
// of each result with the row's expected pair.
TEST (FirstStartSetup, TakesTheLargestBlockUpTo1024AndTheLowestRateFrom44100)
{
    struct Case
    {
        const char* what;
        std::vector<int> sizes;
        std::vector<double> rates;
        // Filled by position in the rows below, block size before rate.
        FirstStartSetup expected;
    };
    // 1024 is preferred, not a hard cap: { 3000, 512 } gives 3000, not 512. The rate need not be a
    // listed one: { 48000, 22050 } has the minimum 22050, which is raised to 44100.
    const Case cases[] = {
        { "one size and rate (a JACK server)", { 512 }, { 48000.0 }, { 512, 48000.0 } },
        { "largest size when it is at most 1024, in any order", { 1024, 64, 256 }, { 96000.0, 44100.0, 48000.0 }, { 1024, 44100.0 } },
        { "1024 when larger sizes are offered too", { 4096, 256, 1024, 2048 }, { 48000.0, 96000.0 }, { 1024, 48000.0 } },
        { "the largest when above 1024 and 1024 is not offered", { 3000, 512 }, { 88200.0 }, { 3000, 88200.0 } },
        { "the largest when below 1024", { 480, 960, 240 }, { 48000.0 }, { 960, 48000.0 } },
        { "no sizes listed: 0 (the device's own)", {}, { 48000.0 }, { 0, 48000.0 } },
        { "no rates listed: 44100", { 256 }, {}, { 256, 44100.0 } },
        { "the lowest rate raised to 44100 when below, even when a higher one is listed", { 256 }, { 48000.0, 22050.0 }, { 256, 44100.0 } },
        { "only low rates: 44100", { 256 }, { 8000.0, 16000.0 }, { 256, 44100.0 } },
    };

    for (const auto& c : cases)
    {
        // Adds the row's description to a failure message, since the checks below don't name the
        // row.
        SCOPED_TRACE (c.what);
        const auto chosen = chooseFirstStartSetup (c.sizes, c.rates);
        EXPECT_EQ (chosen.bufferSize, c.expected.bufferSize);
        // Exact comparison of doubles works because these whole-number rates are represented
        // exactly.
        EXPECT_EQ (chosen.sampleRate, c.expected.sampleRate);
    }
}
