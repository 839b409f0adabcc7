// The raised-cosine ramp of the tone transitions.

#include "tones/FadeRamp.h"
#include "ToneRig.h"

#include <gtest/gtest.h>

using namespace corvane;

TEST (FadeRamp, IsAHalfCosineFromExactlyZeroToExactlyOne)
{
    // 3 and 441 cover lengths that are not powers of two, and 2 is the shortest ramp with separate
    // first and last elements.
    for (int n : { 2, 3, 64, 441, 512, 4096, 16384 })
    {
        SCOPED_TRACE (n);
        const auto ramp = makeFadeRamp (n);
        ASSERT_EQ (ramp.size(), (size_t) n);
        // The ends are compared exactly, while the elements between them get a tolerance of 1e-12.
        EXPECT_EQ (ramp.front(), 0.0);
        EXPECT_EQ (ramp.back(), 1.0);
        for (int k = 0; k < n; ++k)
            ASSERT_NEAR (ramp[(size_t) k], test::rampAt (k, n), 1e-12) << "element " << k;
        for (int k = 1; k < n; ++k)
            ASSERT_GE (ramp[(size_t) k], ramp[(size_t) k - 1]) << "element " << k;
    }
}

TEST (FadeRamp, Of512SamplesCrossesOneHalfBetweenItsMiddleElements)
{
    const auto ramp = makeFadeRamp (512);
    EXPECT_EQ (ramp[0], 0.0);
    // The ramp's middle falls at 255.5, halfway between 0 and 511, so these two lie equally far
    // from 0.5 and add up to 1.
    EXPECT_NEAR (ramp[255], 0.49846302, 5e-9);
    EXPECT_NEAR (ramp[256], 0.50153698, 5e-9);
    EXPECT_EQ (ramp[511], 1.0);
}

TEST (FadeRamp, ABlockTooShortForARampChangesAtOnceOrHasNone)
{
    // A single element takes the end value 1.0, not the starting 0.0.
    EXPECT_EQ (makeFadeRamp (1), std::vector<double> { 1.0 });
    EXPECT_TRUE (makeFadeRamp (0).empty());
    EXPECT_TRUE (makeFadeRamp (-5).empty());
}
