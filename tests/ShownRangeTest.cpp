// The shown frequency range follows the device rate: a range chosen at one
// analysis rate is cut back to half the new analysis rate when the device moves
// to a rate whose analysis rate is lower.

#include "engine/TunerAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace corvane;

TEST (ShownRange, ARateChangeClampsTheHighestShownFrequencyToHalfTheAnalysisRate)
{
    // Analysis rates: 8000 and 16000 Hz -> 800 Hz, 44100 -> 882, 48000 and 96000 -> 750, 88200 -> 840.
    struct Case
    {
        int fromRate, chosenHigh, toRate, expectedHigh;
    };
    const Case cases[] = {
        { 44100, 441, 8000, 400 },  { 44100, 441, 16000, 400 }, { 44100, 441, 48000, 375 }, { 44100, 441, 96000, 375 },
        { 88200, 420, 48000, 375 }, { 44100, 441, 88200, 420 }, { 88200, 390, 48000, 375 }, { 44100, 380, 8000, 380 },
        { 8000, 400, 44100, 400 },  { 44100, 375, 96000, 375 },
    };
    for (auto c : cases)
    {
        SCOPED_TRACE (std::to_string (c.fromRate) + " Hz, up to " + std::to_string (c.chosenHigh) + " Hz, then " +
                      std::to_string (c.toRate) + " Hz");
        TunerAnalysis analysis;
        ASSERT_TRUE (analysis.setSampleRate (c.fromRate));
        ASSERT_TRUE (analysis.setShownFrequencyRange (60, c.chosenHigh));
        ASSERT_TRUE (analysis.setSampleRate (c.toRate));

        const auto& s = analysis.scale;
        EXPECT_EQ (s.lowestShownHz, 60);
        EXPECT_EQ (s.highestShownHz, c.expectedHigh);
        EXPECT_NEAR ((double) s.pixelsPerHz, 770.0 / (c.expectedHigh - 60), 1e-12);
        EXPECT_EQ (s.highestShownBin, (int) std::lround (c.expectedHigh / (double) s.hzPerBin));
        // The picture never asks the transform for a bin above half the analysis rate.
        EXPECT_LE (s.highestShownBin, analysis.signalPath.getFftSize() / 2);
    }
}
