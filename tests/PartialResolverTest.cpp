// The partial resolver on its own: a note's partial alone, the partial with a
// string played a few cents from it, and the two too close to tell apart, as
// damped tones at the single-note input's rate. Prints its figures.

#include "analysis/PartialResolver.h"
#include "tools/test-support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

using namespace corvane;

namespace
{
constexpr double rate = 8000.0;

struct Tone
{
    double hz, amplitude, decayPerSecond;
};

/** Damped tones that set in `onset` seconds into a stretch of `seconds`, over
    a pink background at -60 dBFS. */
std::vector<float> tones (const std::vector<Tone>& parts, double seconds, double onset = 0.0)
{
    auto s = test::pinkNoise (rate, seconds, -60.0, 7);
    for (size_t i = 0; i < s.size(); ++i)
    {
        const double t = (double) i / rate - onset;
        double v = s[i];
        if (t >= 0)
            for (size_t k = 0; k < parts.size(); ++k)
                v +=
                    parts[k].amplitude * std::exp (-parts[k].decayPerSecond * t) * std::sin (2 * M_PI * parts[k].hz * t + 0.7 * (double) k);
        s[i] = (float) v;
    }
    return s;
}

double cents (double hz, double reference)
{
    return 1200.0 * std::log2 (hz / reference);
}
} // namespace

TEST (PartialResolver, TellsAStringPlayedBesideAPartialFromThePartialAlone)
{
    // D2's second partial at 146.83 Hz (n = 2, fundamental 73.42 Hz) in a
    // stretch that starts 0.2 s before the pluck.
    const double fundamental = 73.416, partial = 2 * fundamental;
    struct Case
    {
        const char* what;
        std::vector<Tone> parts; // the fundamental, the partial, then any string played
        double ownHz;            // 0: no tone of its own
    };
    const auto at = [&] (double c) { return partial * std::pow (2.0, c / 1200); };
    const Case cases[] = {
        { "the partial alone", { { fundamental, 0.02, 0.8 }, { partial, 0.2, 1.1 } }, 0 },
        { "a string 10 c sharp, as loud", { { fundamental, 0.02, 0.8 }, { partial, 0.2, 1.1 }, { at (10), 0.2, 0.8 } }, at (10) },
        { "a string 10 c flat, as loud", { { fundamental, 0.02, 0.8 }, { partial, 0.2, 1.1 }, { at (-10), 0.2, 0.8 } }, at (-10) },
        { "a string 4 c flat, 12 dB over a weak partial",
          { { fundamental, 0.02, 0.8 }, { partial, 0.05, 0.8 }, { at (-4), 0.2, 1.0 } },
          at (-4) },
        { "a string 5 c sharp, 12 dB under the partial",
          { { fundamental, 0.02, 0.8 }, { partial, 0.2, 0.8 }, { at (5), 0.05, 1.0 } },
          at (5) },
        // As E2 with E4 sounds near its end, a long way under the attack.
        { "faint: a string 3.6 c flat, 14 dB over the partial",
          { { fundamental, 0.002, 0.8 }, { partial, 0.0056, 0.8 }, { at (-3.6), 0.027, 1.0 } },
          at (-3.6) },
        { "a string 0.5 c off: one tone", { { fundamental, 0.02, 0.8 }, { partial, 0.2, 1.1 }, { at (0.5), 0.2, 0.8 } }, 0 },
    };
    PartialResolver resolver;
    resolver.configure (rate);
    for (const auto& c : cases)
    {
        const auto signal = tones (c.parts, 1.2, 0.2);
        const double found = resolver.single (signal.data(), (int) signal.size(), fundamental * 1.003);
        const auto split = resolver.split (signal.data(), (int) signal.size(), 2 * found);
        std::printf ("%s: fundamental %+.2f c, partial %+.2f c, own tone %s%+.2f c\n", c.what, cents (found, fundamental),
                     cents (split.partialHz, partial), split.ownHz > 0 ? "" : "none ",
                     split.ownHz > 0 ? cents (split.ownHz, partial) : 0.0);
        EXPECT_NEAR (cents (found, fundamental), 0.0, 1.0) << c.what;
        EXPECT_TRUE (split.looked);
        if (c.ownHz > 0)
        {
            ASSERT_GT (split.ownHz, 0) << c.what;
            // Within a cent: a tone the fit could not part from a weak partial is pulled a little toward it.
            EXPECT_NEAR (cents (split.ownHz, c.ownHz), 0.0, 1.0) << c.what;
        }
        else
        {
            EXPECT_EQ (split.ownHz, 0) << c.what;
        }
    }
}

TEST (PartialResolver, TooShortOrSilentStretchesTellNothing)
{
    PartialResolver resolver;
    resolver.configure (rate);
    const auto shortPluck = tones ({ { 146.83, 0.2, 1.0 }, { 148.0, 0.2, 1.0 } }, 0.5, 0.3); // 0.2 s of sound
    EXPECT_EQ (resolver.split (shortPluck.data(), (int) shortPluck.size(), 146.83).ownHz, 0);
    const std::vector<float> silence ((size_t) rate, 0.0f);
    EXPECT_EQ (resolver.single (silence.data(), (int) silence.size(), 73.4), 0);
    EXPECT_EQ (resolver.split (silence.data(), (int) silence.size(), 146.8).ownHz, 0);
}

TEST (PartialResolver, ALoneTonesShareOfThePowerIsWhole)
{
    // A lone tone at the frequency asked about holds all the power of its
    // stretch; 30 Hz away from it, none lies in the band.
    PartialResolver resolver;
    resolver.configure (rate);
    for (const double hz : { 82.41, 146.83, 329.63 })
    {
        SCOPED_TRACE (hz);
        const auto lone = tones ({ { hz, 0.3, 0.0 } }, 1.0);
        const int length = (int) lone.size();
        EXPECT_NEAR (resolver.share (lone.data(), length, hz), 1.0, 0.02);
        EXPECT_LT (resolver.share (lone.data(), length, hz + 30.0), 0.01);
    }
}
