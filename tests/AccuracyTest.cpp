// How close the tuner's estimate comes to the truth, for every string at every
// device rate: clean tones, tones with mains hum and the matching notch, decaying
// plucks and a strum of all six strings.

#include "AnalysisHarness.h"
#include "tools/test-support/TestSignals.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

using namespace corvane;

namespace
{
// Worst |estimate - truth| allowed per string. The 0.1 Hz grid alone gives up to
// 0.05 Hz; at E2 and E4 the slope of the band-pass edges pulls the peak further.
constexpr double allowedError[numStrings] = { 0.15, 0.1, 0.1, 0.1, 0.1, 0.25 };
constexpr int rates[] = { 8000, 16000, 44100, 48000, 88200, 96000 };
constexpr double offsets[] = { -5.0, -3.33, -1.05, 0.0, 0.27, 2.5, 4.95 };

/** Estimate of string `s` from the last pass over the signal. */
double estimate (int rate, int s, const std::vector<float>& signal, int humHz = 0)
{
    test::AnalysisHarness h (rate);
    if (humHz != 0)
    {
        h.analysis.signalPath.humFilterOn = true;
        h.analysis.signalPath.use60HzFilter = humHz == 60;
        h.analysis.signalPath.selectHumFilter (rate);
    }
    h.feed (signal);
    return (double) h.string (s).best.frequency;
}

std::vector<float> hum (int hz, int rate, double seconds)
{
    auto signal = test::sine (hz, rate, seconds, 0.3);
    test::mixInto (signal, test::sine (2 * hz, rate, seconds, 0.1, 0.4));
    test::mixInto (signal, test::sine (3 * hz, rate, seconds, 0.05, 1.1));
    return signal;
}

struct WorstErrors
{
    std::array<double, numStrings> worst {};
    void record (int s, double error) { worst[(size_t) s] = std::max (worst[(size_t) s], error); }
    void print (const char* title) const
    {
        std::printf ("%s worst errors (Hz):", title);
        for (int s = 0; s < numStrings; ++s)
            std::printf (" %s %.3f", stringNames[s], worst[(size_t) s]);
        std::printf ("\n");
    }
};
} // namespace

TEST (Accuracy, CleanTonesWithinFiveHertzOfEveryString)
{
    WorstErrors errors;
    for (int rate : rates)
        for (int s = 0; s < numStrings; ++s)
            for (double offset : offsets)
            {
                const double truth = (double) Tuning {}.targetHz (s) + offset;
                const double error = std::abs (estimate (rate, s, test::sine (truth, rate, 1.2)) - truth);
                errors.record (s, error);
                EXPECT_LE (error, allowedError[s]) << rate << " Hz device, " << truth << " Hz tone";
            }
    errors.print ("clean tones");
}

TEST (Accuracy, HumIsRemovedByTheMatchingNotch)
{
    WorstErrors errors;
    for (int humHz : { 50, 60 })
        for (int rate : { 8000, 44100, 48000, 88200 })
            for (int s = 0; s < numStrings; ++s)
                for (double offset : { -4.03, 0.07, 3.76 })
                {
                    const double truth = (double) Tuning {}.targetHz (s) + offset;
                    auto signal = test::sine (truth, rate, 1.2, 0.2);
                    test::mixInto (signal, hum (humHz, rate, 1.2));
                    const double error = std::abs (estimate (rate, s, signal, humHz) - truth);
                    errors.record (s, error);
                    EXPECT_LE (error, allowedError[s]) << humHz << " Hz hum, " << rate << " Hz device, " << truth << " Hz tone";
                }
    errors.print ("with hum and notch");
}

TEST (Accuracy, PlucksAndAStrumOfAllStrings)
{
    const int rate = 48000;
    WorstErrors errors;
    for (int s = 0; s < numStrings; ++s)
    {
        const double truth = (double) Tuning {}.targetHz (s) - 1.43;
        const double error = std::abs (estimate (rate, s, test::pluck (truth, rate, 1.5, 0.6, 1.5)) - truth);
        errors.record (s, error);
        EXPECT_LE (error, allowedError[s]) << "pluck at " << truth;
    }

    // All six strings at once, each off by a different amount. Fundamentals only:
    // with partials, E2's third harmonic (248.4 Hz here) lies within one frame's
    // resolution of a sharp B3 and pulls its estimate by a few tenths of a hertz.
    const double strumOffsets[numStrings] = { 0.83, -2.14, 1.27, -0.42, 3.18, -1.66 };
    std::vector<float> strum (std::size_t (1.5 * rate), 0.0f);
    for (int s = 0; s < numStrings; ++s)
        test::mixInto (strum, test::pluck ((double) Tuning {}.targetHz (s) + strumOffsets[s], rate, 1.5, 0.15, 1.0, 1));

    test::AnalysisHarness h (rate);
    h.feed (strum);
    for (int s = 0; s < numStrings; ++s)
    {
        const double truth = (double) Tuning {}.targetHz (s) + strumOffsets[s];
        const double error = std::abs ((double) h.string (s).best.frequency - truth);
        errors.record (s, error);
        EXPECT_LE (error, allowedError[s]) << "strum, string " << stringNames[s];
    }
    errors.print ("plucks and strum");
}
