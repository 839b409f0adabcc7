// Notes with strong upper partials whose fundamental lies in no string's grid
// (a string tuned far off, a melody above the strings, the 12th fret), at every
// supported rate, over a quiet noise floor: nothing folded by the decimation may
// light a string.

#include "AnalysisHarness.h"
#include "engine/SampleRates.h"
#include "tools/test-support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

using namespace corvane;

namespace
{
struct Note
{
    const char* name;
    double hz;
};

/** From between the B and high E strings' grids up to E6: every partial of each
    lies above the highest string's grid or between grids. */
constexpr Note notesOutsideEveryGrid[] = { { "C4", 261.63 }, { "C#4", 277.18 }, { "D4", 293.66 },  { "D#4", 311.13 },
                                           { "F4", 349.23 }, { "F#4", 369.99 }, { "G#4", 415.30 }, { "C5", 523.25 },
                                           { "E5", 659.26 }, { "A5", 880.00 },  { "C6", 1046.50 }, { "E6", 1318.51 } };

/** A bright note: partials 1/k up to 40 or the input's Nyquist frequency. */
std::vector<float> brightNote (double hz, double rate, double seconds)
{
    const int partials = std::min (40, (int) (0.5 * rate / hz));
    return test::pluck (hz, rate, seconds, test::fromDbfs (-6), 0.2, partials);
}

/** Passes (after the first two, which hold the start) in which a string counted.
    That includes the note's own side lobes in a grid near it (F4 at 44.1 kHz
    leaks its first side lobe into E4's grid at 340.6 Hz, 32 dB down): the input
    floor weighs them against the note. */
int passesWithAStringLit (double rate, const Note& note, const std::vector<float>& signal, std::string& lit)
{
    test::AnalysisHarness h (rate);
    h.analysis.evaluator.setAdaptive (true);
    int litPasses = 0;
    h.afterPass = [&] (const std::vector<StringState>& states) {
        if (h.passCount() <= 2)
            return;
        bool any = false;
        for (const auto& s : states)
            if (s.detected)
            {
                any = true;
                if (lit.find (s.name) == std::string::npos)
                    lit += s.name + " at " + std::to_string ((double) s.best.frequency) + " Hz; ";
            }
        litPasses += any ? 1 : 0;
    };
    h.feed (signal);
    return litPasses;
}
} // namespace

class FoldedPartials : public ::testing::TestWithParam<int>
{};

TEST_P (FoldedPartials, NoBrightNoteOutsideTheGridsLightsAString)
{
    const double rate = GetParam();
    int total = 0;
    for (const auto& note : notesOutsideEveryGrid)
    {
        auto signal = brightNote (note.hz, rate, 3.0);
        test::mixInto (signal, test::pinkNoise (rate, 3.0, -70));
        std::string lit;
        const int passes = passesWithAStringLit (rate, note, signal, lit);
        std::printf ("%6d Hz  %-4s  passes with a string lit: %d  %s\n", (int) rate, note.name, passes, lit.c_str());
        EXPECT_EQ (passes, 0) << note.name << ": " << lit;
        total += passes;
    }
    std::printf ("%6d Hz  all notes: %d passes with a string lit\n", (int) rate, total);
}

INSTANTIATE_TEST_SUITE_P (SupportedRates, FoldedPartials, ::testing::ValuesIn (supportedDeviceRates));
