// The Goertzel banks run their recurrences in double, several filters at a time.
// Against the same recurrences in long double (80-bit), on the demo's recorded
// guitar and on a synthetic strum with hum and noise, at every frame length from
// order 5 to 12: every string's strongest candidate is the same, and no
// candidate's power moves by more than a billionth of its string's strongest.

#include "AnalysisHarness.h"
#include "tools/test-support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

using namespace corvane;

namespace
{
/** The samples of a 16-bit PCM mono WAV file (empty when it is not one). */
std::vector<float> readPcm16Mono (const char* path, double& rate)
{
    std::ifstream in (path, std::ios::binary);
    const std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    const auto u16 = [&] (size_t at) { return (uint32_t) (uint8_t) bytes[at] | (uint32_t) (uint8_t) bytes[at + 1] << 8; };
    const auto u32 = [&] (size_t at) { return u16 (at) | u16 (at + 2) << 16; };
    std::vector<float> samples;
    bool mono16 = false;
    for (size_t pos = 12; pos + 8 <= bytes.size();)
    {
        const size_t size = u32 (pos + 4);
        if (std::memcmp (&bytes[pos], "fmt ", 4) == 0)
        {
            mono16 = u16 (pos + 8) == 1 && u16 (pos + 10) == 1 && u16 (pos + 22) == 16;
            rate = u32 (pos + 12);
        }
        if (std::memcmp (&bytes[pos], "data", 4) == 0 && mono16)
            for (size_t i = pos + 8; i + 1 < std::min (bytes.size(), pos + 8 + size); i += 2)
                samples.push_back ((float) (int16_t) u16 (i) / 32768.0f);
        pos += 8 + size + (size & 1);
    }
    return samples;
}

/** Six plucked strings a tenth of a second apart, with 50 Hz hum and noise. */
std::vector<float> strum (double rate)
{
    const double seconds = 8.0;
    std::vector<float> signal (rate * seconds, 0.0f);
    const auto targets = Tuning {}.targets();
    for (size_t i = 0; i < targets.size(); ++i)
    {
        const auto pluck = test::guitarPluck ((double) targets[i] * 1.002, rate, seconds - 0.1 * (double) i, test::weakFundamental(), 0.12,
                                              1.5, (unsigned) i + 1);
        std::copy (pluck.begin(), pluck.end(), signal.begin() + (std::ptrdiff_t) (0.1 * (double) i * rate));
    }
    test::mixInto (signal, test::hum (50, rate, seconds, -30));
    test::mixInto (signal, test::pinkNoise (rate, seconds, -60));
    return signal;
}

struct Figures
{
    int frames = 0, differentBest = 0;
    long double worstRelative = 0; // of a candidate's power, to its string's strongest
};

/** Every frame's candidate powers against the long double recurrences over the
    same windowed samples. */
Figures compare (const std::vector<float>& signal, double rate, int order)
{
    test::AnalysisHarness h (rate, order);
    Figures f;
    h.afterPass = [&] (const std::vector<StringState>&) {
        const auto& path = h.analysis.signalPath;
        const double* x = path.readyFrameSamples();
        const auto& bins = h.analysis.signalPath.readyFrameBank().bins;
        std::array<long double, numStrings> best {}, reference {};
        std::array<int, numStrings> bestIndex {}, referenceIndex {};
        std::vector<long double> powers (bins.size());
        for (size_t b = 0; b < bins.size(); ++b)
        {
            const long double c = bins[b].coefficient;
            long double s1 = 0, s2 = 0;
            for (int i = 0; i < path.getFftSize(); ++i)
            {
                const long double s0 = (long double) x[i] + (c * s1 - s2);
                s2 = s1;
                s1 = s0;
            }
            powers[b] = (s2 * s2 + s1 * s1) - c * s2 * s1;
            const auto s = (size_t) bins[b].stringIndex;
            if (powers[b] > reference[s])
                reference[s] = powers[b], referenceIndex[s] = (int) b;
            if (bins[b].power > best[s])
                best[s] = bins[b].power, bestIndex[s] = (int) b;
        }
        for (size_t b = 0; b < bins.size(); ++b)
        {
            const auto s = (size_t) bins[b].stringIndex;
            if (reference[s] > 0)
                f.worstRelative = std::max (f.worstRelative, std::fabs (bins[b].power - powers[b]) / reference[s]);
        }
        for (size_t s = 0; s < (size_t) numStrings; ++s)
            f.differentBest += bestIndex[s] != referenceIndex[s] ? 1 : 0;
        ++f.frames;
    };
    h.feed (signal);
    return f;
}
} // namespace

TEST (GoertzelPrecision, DoubleBanksPickTheSameCandidatesAsLongDoubleUpToOrder12)
{
    double demoRate = 0;
    const auto demo = readPcm16Mono (CORVANE_DEMO_RECORDING, demoRate);
    ASSERT_GT (demo.size(), 100000u) << CORVANE_DEMO_RECORDING;
    const struct
    {
        const char* name;
        std::vector<float> signal;
        double rate;
    } inputs[] = { { "demo recording", demo, demoRate },
                   { "strum, 44.1 kHz", strum (44100), 44100 },
                   { "strum, 96 kHz", strum (96000), 96000 } };

    for (const auto& input : inputs)
        for (int order = 5; order <= 12; ++order)
        {
            const auto f = compare (input.signal, input.rate, order);
            std::printf ("%-16s order %2d: %4d frames, strongest candidate differs in %d, largest power difference %.2Le of the string's "
                         "strongest\n",
                         input.name, order, f.frames, f.differentBest, f.worstRelative);
            EXPECT_GT (f.frames, 0);
            EXPECT_EQ (f.differentBest, 0) << input.name << ", order " << order;
            EXPECT_LT (f.worstRelative, 1.0e-9L) << input.name << ", order " << order;
        }
}
