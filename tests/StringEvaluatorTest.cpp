// Per-string estimation: candidate grids, Goertzel bins, detection, averaging,
// the adaptive threshold and the hum rule.

#include "analysis/CandidateGrids.h"
#include "analysis/HumRule.h"
#include "AnalysisHarness.h"
#include "tools/test-support/TestSignals.h"

#include <gtest/gtest.h>

using namespace corvane;

TEST (CandidateGrids, CoverEachTargetWithFineStepsNearIt)
{
    const auto& o = candidateOffsets();
    EXPECT_EQ (o.front(), -13.0L);
    EXPECT_EQ (o[targetCandidateIndex], 0.0L);
    EXPECT_EQ (o.back(), 12.0L);
    EXPECT_EQ (o[14], -4.9L); // the long double nearest -4.9
    EXPECT_EQ (o[113], 5.0L);
    for (size_t i = 1; i < o.size(); ++i)
        ASSERT_LT (o[i - 1], o[i]);
    const long double steps[][2] = { { 3, -10.0L }, { 4, -9.5L }, { 13, -5.0L }, { 114, 5.5L }, { 124, 11.0L } };
    for (auto [index, offset] : steps)
        EXPECT_EQ (o[(size_t) index], offset) << (int) index;
}

TEST (GoertzelBank, EveryCandidateIsTunedToItsOwnFrequencyAroundItsStringsTarget)
{
    const auto targets = Tuning {}.targets();
    GoertzelBank bank;
    bank.build (750.0, 770.0L / 274.0L, 69, targets);
    ASSERT_EQ (bank.bins.size(), 756u);
    for (size_t b = 0; b < bank.bins.size(); ++b)
    {
        const auto& bin = bank.bins[b];
        ASSERT_EQ (bin.stringIndex, (int) (b / 126));
        ASSERT_EQ (bin.frequency, targets[b / 126] + candidateOffsets()[b % 126]);
        ASSERT_EQ (bin.coefficient, 2.0L * cosl (bin.frequency * (long double) 6.283185307179586 / 750.0L)) << (double) bin.frequency;
    }
    EXPECT_NEAR ((double) bank.bins[5 * 126 + 43].frequency, 327.628, 1e-3);
    EXPECT_FLOAT_EQ (bank.bins[0].xPosition, (float) ((targets[0] - 13 - 69) * 770.0L / 274.0L));

    // A new tuning moves the bins in place.
    const auto* before = bank.bins.data();
    const auto dropD = Tuning::preset ("Drop D")->targets();
    bank.build (750.0, 770.0L / 274.0L, 69, dropD);
    EXPECT_EQ (bank.bins.data(), before);
    EXPECT_EQ (bank.bins[targetCandidateIndex].frequency, dropD[0]);
}

TEST (StringEvaluator, AToneAtAQuarterOfTheAnalysisRateLeavesE4Alone)
{
    // 187.5 Hz is a quarter of 750 Hz, where a coefficient of 0 would resonate.
    test::AnalysisHarness h (48000);
    h.feed (test::sine (187.5, 48000, 1.5));
    ASSERT_GE (h.passCount(), 3);
    EXPECT_LT (h.string (5).best.power, h.string (3).best.power * 1e-3L);
    EXPECT_NE (h.string (5).best.frequency, Tuning {}.targetHz (5) + candidateOffsets()[43]);
}

TEST (StringEvaluator, FindsACleanToneAndComputesTheOffsetFromTheExactTargetInSinglePrecision)
{
    test::AnalysisHarness h (48000);
    h.analysis.thresholds.fill (1e-3L);
    h.analysis.noCalcsInAverage = 1;
    h.analysis.buildStringStates();
    const long double e2 = 82.406889228217482L; // 440 × 2^(-29/12)
    EXPECT_NEAR ((double) h.string (0).targetHz, (double) e2, 1e-12);
    h.feed (test::sine ((double) e2 + 0.3, 48000, 1.5));

    ASSERT_GE (h.passCount(), 3);
    EXPECT_EQ (h.string (0).best.frequency, h.string (0).targetHz + candidateOffsets()[66]);
    EXPECT_TRUE (h.string (0).detected);
    EXPECT_EQ (h.string (0).meanOffset, (long double) ((float) h.string (0).best.frequency - (float) h.string (0).targetHz));
    EXPECT_NEAR ((double) h.string (0).meanOffset, 0.3, 1e-5);
}

TEST (StringEvaluator, ChoosesOnlyGridValues)
{
    struct Case
    {
        double hz;
        int string;
        std::vector<long double> allowed;
    };
    const auto t = Tuning {}.targets();
    for (const auto& c :
         { Case { (double) t[0] + 9.8, 0, { t[0] + 9.5L, t[0] + 10.0L } }, Case { (double) t[5] - 2.0, 5, { t[5] - 2.0L } } })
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
    ASSERT_GT (h.passCount(), 0);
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

TEST (StringEvaluator, AveragesTheLatestDetectionsRestartsWhenThePitchMovesAndDrainsWhenSilent)
{
    GoertzelBank bank;
    bank.build (750.0, 770.0L / 274.0L, 69);
    std::array<long double, numStrings> thresholds;
    thresholds.fill (1.0L);

    StringEvaluator e;
    e.build (thresholds, 3);
    const int atPlusTenth = 64; // E2 grid index of offset +0.1
    evaluateWith (e, bank, atPlusTenth, 10);
    EXPECT_NEAR ((double) e.stringStates[0].meanOffset, 0.1 / 3.0, 1e-6); // near the zeros of the start: averaged with them

    // A reading that leaves the spread of the averaged ones restarts the average.
    const int at84 = 83, at841 = 84; // +2.0 and +2.1
    evaluateWith (e, bank, at84, 10);
    EXPECT_NEAR ((double) e.stringStates[0].meanOffset, 2.0, 1e-6);
    evaluateWith (e, bank, at841, 10);
    EXPECT_NEAR ((double) e.stringStates[0].meanOffset, 2.05, 1e-6); // within the spread: averaged
    evaluateWith (e, bank, at84, 10);
    evaluateWith (e, bank, at84, 10);
    EXPECT_NEAR ((double) e.stringStates[0].meanOffset, (2.1 + 2.0 + 2.0) / 3, 1e-6); // the latest three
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

    const int at80 = 43; // offset -2
    evaluateWith (e, bank, at80, 10);
    EXPECT_NEAR ((double) e.stringStates[0].meanOffset, -2.0, 1e-6);
    EXPECT_FLOAT_EQ ((float) e.stringStates[0].indicatorX, (float) ((e.stringStates[0].targetHz - 2 - 69) * 770.0L / 274.0L));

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

namespace
{
/** A hand-made bank in which every candidate has power 1, except the given ones. */
struct FlatBank
{
    FlatBank()
    {
        bank.build (750.0, 770.0L / 274.0L, 69);
        for (auto& bin : bank.bins)
            bin.coefficient = 0; // power = s1^2 + s2^2
    }

    void pass (StringEvaluator& e, std::initializer_list<std::pair<int, long double>> peaks, long double background = 1)
    {
        for (auto& bin : bank.bins)
        {
            bin.s1 = sqrtl (background);
            bin.s2 = 0;
        }
        for (auto [index, power] : peaks)
            bank.bins[(size_t) index].s1 = sqrtl (power);
        e.evaluate (bank.bins, 770.0L / 274.0L, 69);
    }

    GoertzelBank bank;
};
} // namespace

TEST (StringEvaluator, AdaptiveRuleAsksForFloorRatioSpreadAndAnInnerCandidate)
{
    // Every other candidate has power 1: the floor is their median scaled to a
    // mean of exponentially distributed noise, 1 / ln 2.
    const long double floor = 1 / adaptive::ln2, needed = 40 * floor;
    struct Case
    {
        const char* what;
        int index;
        long double power;
        long double loudestOther;
        bool detected;
        long double threshold;
    };
    const Case cases[] = {
        { "16 dB above the floor", 63, needed, 0, true, needed },   { "just below 16 dB", 63, needed * 0.999L, 0, false, needed },
        { "lowest candidate", 0, 1e4L, 0, false, needed },          { "highest candidate", 125, 1e4L, 0, false, needed },
        { "second candidate", 1, 1e4L, 0, true, needed },           { "30 dB below the loudest string", 63, 1e3L, 1e6L, true, 1e3L },
        { "more than 30 dB below it", 63, 999, 1e6L, false, 1e3L },
    };
    for (const auto& c : cases)
    {
        StringEvaluator e;
        e.setBinWidth (750.0L / 256.0L);
        e.build ({}, 1);
        e.setAdaptive (true);
        FlatBank flat;
        for (int i = 0; i < 5; ++i) // a full floor history: its median applies
            flat.pass (e, {});
        if (c.loudestOther > 0)
            flat.pass (e, { { c.index, c.power }, { 126 + 63, c.loudestOther } });
        else
            flat.pass (e, { { c.index, c.power } });
        EXPECT_EQ (e.stringStates[0].detected, c.detected) << c.what;
        EXPECT_NEAR ((double) e.stringStates[0].threshold, (double) c.threshold, 1e-9) << c.what;
        EXPECT_FALSE (e.stringStates[2].detected) << c.what << ": a flat string";
    }
}

TEST (StringEvaluator, AdaptiveFloorIsTheMedianOfTheLatestFramesAndLeavesTheMainLobeOut)
{
    StringEvaluator e;
    e.setBinWidth (750.0L / 256.0L); // main lobe: 5.86 Hz either side
    e.setAdaptiveWindowLength (126); // one frame asked for, five used (1.5 s are 4.4 frames)
    e.build ({}, 1);
    e.setAdaptive (true);
    FlatBank flat;
    const long double floorOf1 = 1 / adaptive::ln2;

    // Candidates near a loud peak do not lift the floor (82 Hz +- 5.86 Hz), nor
    // does a neighbour's overtone leaking into a few candidates at the grid's end.
    // Until the history is full the floor is the quietest frame's, 8 dB up.
    flat.pass (e, { { 63, 1e4L }, { 60, 500 }, { 70, 500 }, { 0, 500 }, { 1, 500 }, { 2, 500 } });
    EXPECT_TRUE (e.stringStates[0].detected);
    EXPECT_NEAR ((double) e.stringStates[0].threshold, (double) (40 * adaptive::coldStartMargin * floorOf1), 1e-9);
    EXPECT_EQ (e.stringStates[0].adaptiveWindow.size(), 1);
    EXPECT_EQ (e.stringStates[0].adaptiveWindow.capacity(), 5);

    // Two loud frames of background (20 dB up) out of five do not move the median.
    flat.pass (e, {});
    flat.pass (e, {}, 100);
    flat.pass (e, {}, 100);
    flat.pass (e, { { 63, 39 * floorOf1 } });
    EXPECT_NEAR ((double) e.stringStates[0].threshold, (double) (40 * floorOf1), 1e-9); // median of 1, 1, 100, 100, 1
    EXPECT_FALSE (e.stringStates[0].detected);

    // A third makes the louder background the floor.
    flat.pass (e, { { 63, 3999 * floorOf1 } }, 100);
    EXPECT_NEAR ((double) e.stringStates[0].threshold, (double) (4000 * floorOf1), 1e-6); // median of 1, 100, 100, 1, 100
    EXPECT_FALSE (e.stringStates[0].detected);
}

TEST (StringEvaluator, RightAfterAStartTheFloorIsTheQuietestFrameAndNotAPlucksAttack)
{
    StringEvaluator e;
    e.setBinWidth (750.0L / 256.0L);
    e.build ({}, 1);
    e.setAdaptive (true);
    FlatBank flat;
    const long double floorOf1 = 1 / adaptive::ln2, coldFloor = adaptive::coldStartMargin * floorOf1;

    // The first frame: E2's own floor is 20 dB up (its attack), one other string's
    // 6 dB down; the second-lowest of the six (1) is the start.
    const auto firstFrame = [&] (long double e2Peak) {
        for (auto& bin : flat.bank.bins)
        {
            bin.s1 = bin.stringIndex == 0 ? 10.0L : bin.stringIndex == 5 ? 0.5L : 1.0L;
            bin.s2 = 0;
        }
        flat.bank.bins[63].s1 = sqrtl (e2Peak);
        e.evaluate (flat.bank.bins, 770.0L / 274.0L, 69);
    };
    firstFrame (1e4L);
    // The frame's own floor asks for 10 dB over 100 / ln 2 as well.
    EXPECT_NEAR ((double) e.stringStates[0].threshold, (double) std::max (40 * coldFloor, 10 * 100 * floorOf1), 1e-6);
    EXPECT_TRUE (e.stringStates[0].detected);
    EXPECT_NEAR ((double) e.stringStates[5].threshold, (double) (40 * adaptive::coldStartMargin * 0.25L * floorOf1),
                 1e-9); // its own is lower

    // Later frames: the quietest held so far, until the history is full (5 frames).
    flat.pass (e, {}, 4);
    EXPECT_NEAR ((double) e.stringStates[0].threshold, (double) (40 * coldFloor), 1e-6);
    flat.pass (e, {}, 0.5L);
    EXPECT_NEAR ((double) e.stringStates[0].threshold, (double) (40 * 0.5L * coldFloor), 1e-6);
    flat.pass (e, {}, 4);
    flat.pass (e, {}, 4);
    EXPECT_NEAR ((double) e.stringStates[0].threshold, (double) (40 * 4 * floorOf1), 1e-6); // full: median of 100, 4, 0.5, 4, 4
}

TEST (StringEvaluator, AdaptiveFloorAtShortFramesUsesTheFarthestCandidates)
{
    GoertzelBank bank;
    bank.build (750.0, 1, 69);
    for (auto& bin : bank.bins)
        bin.power = 1;
    // Order 5 at 750 Hz: two bins are 47 Hz, wider than the whole grid.
    bank.bins[0].power = bank.bins[1].power = 9; // E2's two lowest candidates
    const long double exclusion = 2 * 750.0L / 32;
    EXPECT_EQ (adaptive::frameFloor (bank.bins.data(), 126, 125, exclusion), (9 + 9 + 6 * 1) / 8.0L);
    // From the middle the farthest lie at both ends; 82 - 13 is farther than 82 + 12.
    EXPECT_EQ (adaptive::frameFloor (bank.bins.data(), 126, 63, exclusion), (9 + 9 + 6 * 1) / 8.0L);
    // With enough candidates outside the lobe, their median counts (scaled to a mean).
    EXPECT_EQ (adaptive::frameFloor (bank.bins.data(), 126, 125, 2 * 750.0L / 256), 1 / adaptive::ln2);
}

TEST (StringEvaluator, SwitchingAdaptiveModeStartsAndReleasesTheFloorHistories)
{
    StringEvaluator e;
    e.setAdaptiveWindowLength (8 * 126);
    e.build ({}, 1);
    EXPECT_EQ (e.stringStates[0].adaptiveWindow.capacity(), 0);
    e.setAdaptive (true);
    EXPECT_EQ (e.stringStates[0].adaptiveWindow.capacity(), 8);
    FlatBank flat;
    flat.pass (e, {});
    EXPECT_EQ (e.stringStates[0].adaptiveWindow.size(), 1);
    e.setAdaptiveWindowLength (2 * 126);
    EXPECT_EQ (e.stringStates[0].adaptiveWindow.capacity(), 5);
    EXPECT_EQ (e.stringStates[0].adaptiveWindow.size(), 0);
    e.setAdaptive (false);
    EXPECT_EQ (e.stringStates[0].adaptiveWindow.capacity(), 0);
}

namespace
{
/** B3 alone at 250 Hz (the 50 Hz hum's 5th harmonic) with the given power, having
    passed its threshold: whether it still counts after the hum rule's pass. */
bool b3OnHumLineCounts (HumRule& rule, long double power)
{
    std::array<bool, numStrings> counts {};
    counts[4] = true;
    std::array<HumRule::Reading, numStrings> readings {};
    readings[4] = { 250.0L, power, 0.1L, false };
    rule.apply (counts, readings, 50);
    return counts[4];
}
} // namespace

TEST (HumRule, AStringPluckedAgainWhileItRingsKeepsTheLevelItFirstRoseFrom)
{
    // B3 tuned onto the 50 Hz hum's 5th harmonic: hum alone at power 1, a pluck,
    // its ring, a second pluck while it still rings, and that ring decaying, all
    // far above the hum (4 times its power and more) and so always shown.
    const long double powers[] = { 1, 1, 1, 1, 1, 1, 100, 60, 40, 30, 25, 200, 100, 60, 30, 15, 8 };
    HumRule rule;
    for (size_t pass = 0; pass < std::size (powers); ++pass)
    {
        const bool counts = b3OnHumLineCounts (rule, powers[pass]);
        if (pass >= 6) // from the first pluck on
        {
            EXPECT_TRUE (counts) << "pass " << pass << ", power " << (double) powers[pass];
        }
    }
}

TEST (HumRule, AHumLineReachesAsFarAsItsWidthThePullOfTheNotchAndTheCandidateStep)
{
    // 60 Hz mains, second harmonic (120 Hz, notched): 0.2 + 0.2 Hz of width,
    // 0.65 Hz of the notch's pull, and the reading's candidate step (0.3 Hz here).
    struct Case
    {
        long double hz, stepHz;
        bool onLine;
    };
    const Case cases[] = {
        { 121.25L, 0.3L, true },  // within the step
        { 121.45L, 0.3L, false }, // beyond it
        { 121.25L, 0.0L, false }, // the same reading without the step
        { 118.75L, 0.3L, true },  // on either side
        { 241.0L, 0.3L, false },  // 4th harmonic: no notch, no pull (0.2 + 0.4 + 0.3)
        { 240.85L, 0.3L, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((double) c.hz);
        EXPECT_EQ (HumRule::onHumLine (c.hz, c.stepHz, 60), c.onLine);
    }
    EXPECT_FALSE (HumRule::onHumLine (120.0L, 0.3L, 0)) << "no notch on: no hum line";
}

TEST (HumRule, HumThatAppearsUnderARingingStringIsHiddenOnceItHolds)
{
    // B3 on the 50 Hz hum's 5th harmonic, plucked over quiet (power 1): it decays,
    // and while it rings the hum appears on its line at 20, 13 dB over the level
    // the pluck rose from. The level then holds: no string rings so steadily.
    std::vector<long double> powers (6, 1.0L);
    powers.insert (powers.end(), { 100, 60, 40, 30 });
    powers.insert (powers.end(), 12, 20.0L);
    HumRule rule;
    int lastCounted = -1;
    for (size_t pass = 0; pass < powers.size(); ++pass)
    {
        const bool counts = b3OnHumLineCounts (rule, powers[pass]);
        if (pass >= 6 && pass < 10)
        {
            EXPECT_TRUE (counts) << "pass " << pass << ", the pluck ringing";
        }
        lastCounted = counts ? (int) pass : lastCounted;
    }
    // The hum from pass 10 on holds for 4 passes after its first.
    EXPECT_LE (lastCounted, 10 + HumRule::steadyPassesOfHum);
}
