// The background measurement turns 100 passes into per-string thresholds.

#include "analysis/BackgroundMeasurement.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace corvane;

namespace
{
// Sets just best.power; the rest of each StringState keeps its defaults. powers[i] belongs to
// string i.
std::vector<StringState> statesWithPowers (std::array<long double, numStrings> powers)
{
    std::vector<StringState> states (numStrings);
    for (size_t i = 0; i < states.size(); ++i)
        states[i].best.power = powers[i];
    return states;
}
} // namespace

TEST (BackgroundMeasurement, ConstantPowersGiveExactlyThoseThresholds)
{
    BackgroundMeasurement m;
    m.start();
    std::array<long double, numStrings> thresholds {};
    // Equal powers in all passes have zero deviation, so each threshold equals its power and can
    // be compared exactly.
    const auto states = statesWithPowers ({ 1, 2.5L, 3, 4, 5, 6 });

    for (unsigned pass = 0; pass < 99; ++pass)
    {
        // Progress is read before the step: 0.0 ahead of the first pass, 0.98 ahead of the 99th.
        EXPECT_DOUBLE_EQ (m.progressBeforeStep(), pass / 100.0);
        ASSERT_FALSE (m.step (states, thresholds));
    }
    ASSERT_TRUE (m.step (states, thresholds));
    EXPECT_FALSE (m.isRunning());
    EXPECT_EQ (thresholds[1], 2.5L);
    EXPECT_EQ (thresholds[5], 6.0L);
}

TEST (BackgroundMeasurement, UsesMeanPlusSampleDeviationAndRestartsCleanly)
{
    BackgroundMeasurement m;
    m.start();
    std::array<long double, numStrings> thresholds {};

    // 50 passes of garbage, then a restart: only what follows counts.
    for (int i = 0; i < 50; ++i)
        m.step (statesWithPowers ({ 1000, 1000, 1000, 1000, 1000, 1000 }), thresholds);
    // A restart must drop the sums as well as the count, or 50 passes of 1000 would swamp the
    // mean.
    m.start();
    EXPECT_EQ (m.getPassCount(), 0u);

    bool done = false;
    for (int i = 0; i < 100; ++i)
    {
        const long double v = i % 2 == 0 ? 1.0L : 3.0L; // mean 2, sample variance 100/99
        done = m.step (statesWithPowers ({ v, v, v, v, v, v }), thresholds);
        if (i < 99)
        {
            ASSERT_FALSE (done);
        }
    }
    ASSERT_TRUE (done);
    // About 3.005; dividing by 100 instead of 99 would give exactly 3 and fail this tolerance.
    EXPECT_NEAR ((double) thresholds[0], 2.0 + std::sqrt (100.0 / 99.0), 1e-15);
}
