// Bursts of values no input delivers (a host, an upstream plug-in or a faulty
// file can send them), fed through the real analysis with the hum notch on: the
// readings of the string played after the burst come back within two passes.

#include "AnalysisHarness.h"
#include "engine/SampleRates.h"
#include "tools/test-support/TestSignals.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

using namespace corvane;

namespace
{
constexpr int a2 = 1;
constexpr double a2Hz = 110.3;

struct Burst
{
    std::string name;
    std::vector<float> samples;
};

std::vector<float> constant (float value, size_t count)
{
    return std::vector<float> (count, value);
}

/** A square wave of +-peak at 100 Hz. */
std::vector<float> square (float peak, double rate, double seconds)
{
    std::vector<float> s ((size_t) (rate * seconds));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = std::fmod (i * 100.0 / rate, 1.0) < 0.5 ? peak : -peak;
    return s;
}

std::vector<float> joined (std::vector<float> a, const std::vector<float>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

std::vector<Burst> bursts (double rate)
{
    return { { "290 x +FLT_MAX then 95 x -FLT_MAX", joined (constant (3.4e38f, 290), constant (-3.4e38f, 95)) },
             { "2 s square of +-1e10", square (1e10f, rate, 2.0) },
             { "2 s square of +-1e30", square (1e30f, rate, 2.0) },
             { "one FLT_MAX sample", constant (FLT_MAX, 1) },
             { "a second of +-17 (just beyond the largest input)", square (17.0f, rate, 1.0) } };
}

struct AfterBurst
{
    int passes = 0;
    int passesWithA2Alone = 0;
    int firstMiss = -1; // the first pass (counted from the burst's end) that lacked A2 alone
};

AfterBurst analyseAfterBurst (double rate, const std::vector<float>& burst)
{
    test::AnalysisHarness h (rate);
    h.analysis.signalPath.humFilterOn = true;
    h.analysis.signalPath.selectHumFilter (rate);
    h.analysis.evaluator.setAdaptive (true);

    AfterBurst result;
    bool burstFed = false;
    int passesBeforeEnd = 0;
    h.afterPass = [&] (const std::vector<StringState>& states) {
        if (! burstFed)
            return;
        const int pass = h.passCount() - passesBeforeEnd; // 1: the frame the burst ended in
        if (pass <= 2)
            return; // the frame that holds the end of the burst, and the next
        ++result.passes;
        bool alone = states[a2].detected && std::abs ((double) (states[a2].best.frequency) - a2Hz) < 0.05;
        for (int s = 0; s < numStrings; ++s)
            alone = alone && (s == a2 || ! states[(size_t) s].detected);
        result.passesWithA2Alone += alone ? 1 : 0;
        if (! alone && result.firstMiss < 0)
            result.firstMiss = pass;
    };

    h.feed (test::sine (a2Hz, rate, 2.0, 0.3), 441);
    h.feed (burst, 441);
    burstFed = true;
    passesBeforeEnd = h.passCount();
    h.feed (test::sine (a2Hz, rate, 4.0, 0.3), 441);
    return result;
}
} // namespace

class InputBurst : public ::testing::TestWithParam<int>
{};

TEST_P (InputBurst, ReadingsComeBackWithinTwoPassesWithTheHumNotchOn)
{
    const double rate = GetParam();
    for (const auto& burst : bursts (rate))
    {
        SCOPED_TRACE (burst.name);
        const auto r = analyseAfterBurst (rate, burst.samples);
        ASSERT_GE (r.passes, 8);
        EXPECT_EQ (r.passesWithA2Alone, r.passes) << "first pass without A2 alone at 110.3 Hz: " << r.firstMiss;
    }
}

INSTANTIATE_TEST_SUITE_P (SupportedRates, InputBurst, ::testing::ValuesIn (supportedDeviceRates));

TEST (InputBurst, ValuesUpToTheLargestInputAreSignal)
{
    // A tone at +18 dBFS (8 times full scale) is read, not taken for a fault.
    test::AnalysisHarness h (48000);
    h.analysis.evaluator.setAdaptive (true);
    h.feed (test::sine (a2Hz, 48000, 3.0, 8.0));
    ASSERT_GE (h.passCount(), 5);
    EXPECT_TRUE (h.string (a2).detected);
    EXPECT_NEAR ((double) h.string (a2).best.frequency, a2Hz, 0.05);
}
