// Per-string estimation: candidate grids, Goertzel bins, detection, averaging
// and the adaptive threshold.

#include "analysis/CandidateGrids.h"
#include "AnalysisHarness.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

using namespace corvane;

TEST (CandidateGrids, CoverEachStringWithFineStepsNearNominal)
{
    const auto& grids = candidateGrids();
    ASSERT_EQ (grids.size(), 6u);
    for (int s = 0; s < numStrings; ++s)
    {
        const auto& g = grids[(size_t) s];
        const long double nominal = stringNominalHz[s];
        ASSERT_EQ (g.size(), 126u);
        EXPECT_EQ (g.front(), nominal - 13);
        EXPECT_EQ (g[nominalCandidateIndex], nominal);
        EXPECT_EQ (g.back(), nominal + 12);
        EXPECT_EQ (g[14], (10 * (nominal - 13) + 81) / 10.0L); // nominal - 4.9, nearest long double
        for (size_t i = 1; i < g.size(); ++i)
            ASSERT_LT (g[i - 1], g[i]);
    }
    const auto& e2 = grids[0];
    EXPECT_EQ (e2[3], 72.0L);
    EXPECT_EQ (e2[4], 72.5L);
    EXPECT_EQ (e2[13], 77.0L);
    EXPECT_EQ (e2[113], 87.0L);
    EXPECT_EQ (e2[114], 87.5L);
    EXPECT_EQ (e2[124], 93.0L);
}

TEST (GoertzelBank, GivesTheE4Candidate328HzCoefficientZero)
{
    GoertzelBank bank;
    bank.build (750.0, 770.0L / 274.0L, 69);
    ASSERT_EQ (bank.bins.size(), 756u);
    const auto& bin328 = bank.bins[5 * 126 + 43];
    EXPECT_EQ (bin328.frequency, 328.0L);
    EXPECT_EQ (bin328.coefficient, 0.0L);
    EXPECT_EQ (bin328.stringNominalHz, 330);
    int zeros = 0;
    for (auto& b : bank.bins)
        zeros += b.coefficient == 0.0L ? 1 : 0;
    EXPECT_EQ (zeros, 1);
    EXPECT_FLOAT_EQ (bank.bins[0].xPosition, 0.0f);
}

TEST (StringEvaluator, FindsAClean823HzToneAndComputesTheOffsetInSinglePrecision)
{
    test::AnalysisHarness h (48000);
    h.analysis.thresholds.fill (1e-3L);
    h.analysis.noCalcsInAverage = 1;
    h.analysis.buildStringStates();
    h.feed (test::sine (82.3, 48000, 1.5));

    ASSERT_GE (h.passes, 3);
    EXPECT_EQ (h.string (0).best.frequency, (long double) candidateGrids()[0][66]);
    EXPECT_NEAR ((double) h.string (0).best.frequency, 82.3, 1e-12);
    EXPECT_TRUE (h.string (0).detected);
    EXPECT_EQ (h.string (0).meanOffset, (long double) (82.3f - 82.0f));
    EXPECT_NEAR ((double) h.string (0).meanOffset, 0.30000305, 1e-8);
}

TEST (StringEvaluator, ChoosesOnlyGridValuesAndAvoidsTheZeroCoefficient)
{
    struct Case { double hz; int string; std::vector<long double> allowed; };
    for (const auto& c : { Case { 92.2, 0, { 92.0L, 93.0L } }, Case { 328.0, 5, { 327.9L, 328.1L } } })
    {
        test::AnalysisHarness h (44100);
        h.feed (test::sine (c.hz, 44100, 1.2));
        const auto f = h.string (c.string).best.frequency;
        bool found = false;
        for (auto a : c.allowed)
            found = found || std::fabs ((double) (f - a)) < 1e-9;
        EXPECT_TRUE (found) << c.hz << " Hz gave " << (double) f;
    }
}

TEST (StringEvaluator, ThresholdZeroDetectsEveryString)
{
    test::AnalysisHarness h (48000);
    h.feed (std::vector<float> (48000, 0.0f));
    ASSERT_GT (h.passes, 0);
    for (int s = 0; s < numStrings; ++s)
        EXPECT_TRUE (h.string (s).detected) << s;
}

namespace
{
/** A pass over a hand-made bank in which one E2 candidate has power p (or none). */
void evaluateWith (StringEvaluator& e, GoertzelBank& bank, int candidate, long double amplitude)
{
    bank.clearStates();
    if (candidate >= 0)
        bank.bins[(size_t) candidate].s1 = amplitude; // power = s1^2 with s2 = 0
    e.evaluate (bank.bins, 770.0L / 274.0L, 69);
}
} // namespace

TEST (StringEvaluator, AveragesTheLatestDetectionsAndDrainsWhenSilent)
{
    GoertzelBank bank;
    bank.build (750.0, 770.0L / 274.0L, 69);
    std::array<long double, numStrings> thresholds;
    thresholds.fill (1.0L);

    StringEvaluator e;
    e.build (thresholds, 3);
    const int at84 = 83; // E2 grid index of 84.0 Hz: offset +2
    evaluateWith (e, bank, at84, 10);
    EXPECT_NEAR ((double) e.stringStates[0].meanOffset, 2.0 / 3.0, 1e-6); // two zeros still averaged in

    evaluateWith (e, bank, at84, 10);
    evaluateWith (e, bank, at84, 10);
    EXPECT_NEAR ((double) e.stringStates[0].meanOffset, 2.0, 1e-6);

    // Three silent passes empty the queue, the value is kept meanwhile.
    for (int i = 0; i < 3; ++i)
    {
        evaluateWith (e, bank, -1, 0);
        EXPECT_FALSE (e.stringStates[0].detected);
        EXPECT_NEAR ((double) e.stringStates[0].meanOffset, 2.0, 1e-6);
    }
    EXPECT_TRUE (e.stringStates[0].recentOffsets.empty());

    const int at80 = 43; // 80.0 Hz: offset -2
    evaluateWith (e, bank, at80, 10);
    EXPECT_NEAR ((double) e.stringStates[0].meanOffset, -2.0, 1e-6);
    EXPECT_FLOAT_EQ ((float) e.stringStates[0].indicatorX, (float) ((80.0L - 69) * 770.0L / 274.0L));

    // With one entry to average, the value is the last detection's offset.
    e.build (thresholds, 1);
    evaluateWith (e, bank, at84, 10);
    EXPECT_NEAR ((double) e.stringStates[0].meanOffset, 2.0, 1e-6);
}

TEST (StringEvaluator, EqualPowersKeepTheLowerCandidate)
{
    GoertzelBank bank;
    bank.build (750.0, 770.0L / 274.0L, 69);
    StringEvaluator e;
    e.build ({}, 1);

    bank.clearStates();
    for (auto& bin : bank.bins)
        bin.coefficient = 0; // power = s1^2 + s2^2 for every bin
    bank.bins[70].s1 = 3;
    bank.bins[90].s1 = 3;
    e.evaluate (bank.bins, 1.0L, 69);
    EXPECT_EQ (e.stringStates[0].best.frequency, bank.bins[70].frequency);
    EXPECT_EQ (e.stringStates[0].best.power, 9.0L);
}

TEST (StringEvaluator, AdaptiveThresholdIsMeanPlusOneDeviationOfTheWindow)
{
    GoertzelBank bank;
    bank.build (750.0, 770.0L / 274.0L, 69);
    StringEvaluator e;
    e.setAdaptiveWindowLength (2 * 126);
    e.build ({}, 1);
    e.setAdaptive (true);
    ASSERT_EQ (e.stringStates[0].adaptiveWindow.size(), 252u);

    evaluateWith (e, bank, 10, 2); // one E2 power of 4, all others 0
    // Window: 126 zeros from the start, then this pass's 125 zeros and one 4.
    const long double mean = 4.0L / 252;
    const long double var = ((4 - mean) * (4 - mean) + 251 * mean * mean) / 251;
    EXPECT_NEAR ((double) e.stringStates[0].threshold, (double) (mean + sqrtl (var)), 1e-12);
    EXPECT_TRUE (e.stringStates[0].detected);
    EXPECT_EQ (e.stringStates[0].adaptiveWindow.size(), 252u);

    e.setAdaptiveWindowLength (126);
    EXPECT_EQ (e.stringStates[0].adaptiveWindow.size(), 126u);
    e.setAdaptive (false);
    EXPECT_TRUE (e.stringStates[0].adaptiveWindow.empty());
}
