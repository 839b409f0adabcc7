// The adaptive rule weighs a string against the whole input, not only against
// the other strings: a faint tone on a string's target beside a loud note that
// lies in no string's grid (a melody above the strings, a string tuned far off)
// is a remnant when it is more than 40 dB down, and a string when it is less.

#include "AnalysisHarness.h"
#include "engine/SampleRates.h"
#include "tools/test-support/TestSignals.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace corvane;

namespace
{
/** Between B3's grid (up to 259 Hz) and E4's (from 318 Hz): no string reads it. */
constexpr double loudNoteHz = 290.0;
constexpr double loudNoteDbfs = -6.0;
constexpr int a2 = 1, g3 = 3;

struct FaintTone
{
    int string;
    double hz;
    double belowLoudNoteDb;
    bool lit; // what the player should see
};

/** Passes (after the first two, which hold the start) in which `string` counts. */
int passesLit (double rate, const FaintTone& faint)
{
    const double seconds = 3.0;
    auto signal = test::sine (loudNoteHz, rate, seconds, test::fromDbfs (loudNoteDbfs));
    test::mixInto (signal, test::sine (faint.hz, rate, seconds, test::fromDbfs (loudNoteDbfs - faint.belowLoudNoteDb)));
    test::mixInto (signal, test::pinkNoise (rate, seconds, -100));

    test::AnalysisHarness h (rate);
    h.analysis.evaluator.setAdaptive (true);
    int lit = 0;
    h.afterPass = [&] (const std::vector<StringState>& states) {
        if (h.passCount() > 2 && states[(size_t) faint.string].detected)
            ++lit;
    };
    h.feed (signal);
    return lit;
}
} // namespace

class InputFloorRule : public ::testing::TestWithParam<int>
{};

TEST_P (InputFloorRule, AFaintToneBesideALoudNoteOutsideTheGridsCountsOnlyWithin40Db)
{
    const double rate = GetParam();
    // Every faint tone is the loudest string of its pass and stands far over the
    // quiet noise floor: only the loud note can tell them apart.
    const FaintTone cases[] = {
        { a2, 110.0, 50.0, false }, { a2, 110.0, 45.0, false }, { a2, 110.0, 30.0, true },
        { g3, 196.0, 50.0, false }, { g3, 196.0, 45.0, false }, { g3, 196.0, 30.0, true },
    };
    for (const auto& faint : cases)
    {
        const int lit = passesLit (rate, faint);
        std::printf ("%6d Hz  %.0f Hz %.0f dB under %.0f Hz: lit in %d passes\n", (int) rate, faint.hz, faint.belowLoudNoteDb, loudNoteHz,
                     lit);
        if (faint.lit)
            EXPECT_GE (lit, 5) << faint.hz << " Hz, " << faint.belowLoudNoteDb << " dB down";
        else
            EXPECT_EQ (lit, 0) << faint.hz << " Hz, " << faint.belowLoudNoteDb << " dB down";
    }
}

INSTANTIATE_TEST_SUITE_P (SupportedRates, InputFloorRule, ::testing::ValuesIn (supportedDeviceRates));
