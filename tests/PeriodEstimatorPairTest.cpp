// Two hops estimated together (one transform pair for both windows) read as
// each alone: every note from B0 to E6, a silent window beside a sounding one,
// and a window's neighbour never leaking into it.

#include "analysis/PeriodEstimator.h"
#include "tools/test-support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace corvane;

TEST (PeriodEstimatorPair, ReadsEachWindowAsIfAlone)
{
    for (const double rate : { 7350.0, 8000.0 })
    {
        PeriodEstimator pair, alone;
        pair.configure (rate);
        alone.configure (rate);
        const int length = pair.windowLength();
        const double notes[] = { 30.87, 41.2, 82.41, 196.0, 329.63, 659.26, 1318.51 };
        for (size_t i = 0; i < std::size (notes); ++i)
        {
            // A bright low note beside a note far from it: what leaks from one
            // window into the other would move its period or its clarity.
            const auto first = test::guitarPluck (notes[i], rate, 0.2, test::weakFundamental(), 0.5, 1.5, (unsigned) i + 1);
            const auto second = test::pluck (notes[std::size (notes) - 1 - i] * 1.01, rate, 0.2, 0.05, 1.0, 6);
            PeriodEstimate a, b;
            pair.estimatePair (first.data(), second.data(), a, b);
            const auto a1 = alone.estimate (first.data()), b1 = alone.estimate (second.data());
            ASSERT_GT (a1.hz, 0) << notes[i];
            ASSERT_GT (b1.hz, 0) << notes[i];
            EXPECT_NEAR (a.hz, a1.hz, 1e-9 * a1.hz) << rate << " Hz, " << notes[i];
            EXPECT_NEAR (b.hz, b1.hz, 1e-9 * b1.hz) << rate << " Hz, beside " << notes[i];
            EXPECT_NEAR (a.clarity, a1.clarity, 1e-9) << notes[i];
            EXPECT_NEAR (b.clarity, b1.clarity, 1e-9) << notes[i];

            // Beside silence (either side), the sounding window reads the same
            // and the silent one reads nothing.
            const std::vector<float> silence ((size_t) length, 0.0f);
            pair.estimatePair (silence.data(), first.data(), b, a);
            EXPECT_EQ (b.hz, 0.0);
            EXPECT_NEAR (a.hz, a1.hz, 1e-9 * a1.hz) << notes[i];
        }
    }
}
