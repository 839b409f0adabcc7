// The hum notch tables: their design rule, their notches, and the filter's
// behaviour when the choice changes while it runs, and the set each device rate uses.

#include "analysis/FrequencyScale.h"
#include "engine/HumNotchFilter.h"
#include "engine/SampleRates.h"
#include "engine/SignalPath.h"
#include "tools/test-support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace corvane;

namespace
{
struct HumSet
{
    const HumFilterCoefficients* c;
    double analysisRate;
    double f0;
    double gainAtE2;
};

const HumSet allSets[] = {
    { &humFilter800Hz50, 800, 50, 0.92 }, { &humFilter800Hz60, 800, 60, 0.84 }, { &humFilter882Hz50, 882, 50, 0.92 },
    { &humFilter882Hz60, 882, 60, 0.84 }, { &humFilter750Hz50, 750, 50, 0.92 }, { &humFilter750Hz60, 750, 60, 0.84 },
    { &humFilter840Hz50, 840, 50, 0.92 }, { &humFilter840Hz60, 840, 60, 0.84 },
};

double gain (const HumFilterCoefficients& c, double hz, double rate)
{
    const std::complex<double> z1 = std::polar (1.0, -2.0 * M_PI * hz / rate); // z^-1
    std::complex<double> num = 0.0, den = 1.0, zk = 1.0;
    for (int k = 0; k < 7; ++k)
    {
        num += c.b[k] * zk;
        if (k > 0)
            den += c.a[k - 1] * zk;
        zk *= z1;
    }
    return std::abs (num / den);
}

/** Solves the six phase conditions of the all-pass for a1..a6 (Gaussian elimination). */
std::array<double, 6> deriveAllPass (double f0, double rate)
{
    const double freqs[6] = { f0, 2 * f0, 3 * f0, f0 - 12.5, 2 * f0 - 1.5, 3 * f0 - 0.5 };
    const double phases[6] = { -M_PI, -3 * M_PI, -5 * M_PI, -M_PI / 2, -5 * M_PI / 2, -9 * M_PI / 2 };
    double m[6][7];
    for (int r = 0; r < 6; ++r)
    {
        const double w = 2 * M_PI * freqs[r] / rate;
        const double beta = (phases[r] + 6 * w) / 2;
        for (int i = 1; i <= 6; ++i)
            m[r][i - 1] = std::sin (beta - i * w);
        m[r][6] = -std::sin (beta);
    }
    for (int col = 0; col < 6; ++col)
    {
        int pivot = col;
        for (int r = col + 1; r < 6; ++r)
            if (std::abs (m[r][col]) > std::abs (m[pivot][col]))
                pivot = r;
        std::swap (m[col], m[pivot]);
        for (int r = 0; r < 6; ++r)
        {
            if (r == col)
                continue;
            const double f = m[r][col] / m[col][col];
            for (int k = col; k < 7; ++k)
                m[r][k] -= f * m[col][k];
        }
    }
    std::array<double, 6> a {};
    for (int i = 0; i < 6; ++i)
        a[(size_t) i] = m[i][6] / m[i][i];
    return a;
}

/** Energy of the last frame the signal path hands over while `input` (device
    samples) is fed in blocks of 512, with the hum notch on or off: the notch's
    output, windowed, as the transform receives it. */
double lastFrameEnergy (int deviceRate, bool use60Hz, bool humFilterOn, const std::vector<float>& input)
{
    SignalPath path;
    path.use60HzFilter = use60Hz;
    path.humFilterOn = humFilterOn;
    if (! path.setSampleRate (deviceRate))
        return -1.0;
    path.setSpectrumEnabled (true);
    const FrequencyScale scale;
    path.rebuildBanks (scale.pixelsPerHz, scale.lowestShownHz, Tuning {}.targets());

    double energy = -1.0;
    for (size_t start = 0; start < input.size(); start += 512)
    {
        path.processBlock (input.data() + start, (int) std::min<size_t> (512, input.size() - start));
        if (path.isFrameReady())
        {
            const double* frame = path.fftReadBuffer();
            energy = 0.0;
            for (int i = 0; i < path.getFftSize(); ++i)
                energy += frame[2 * i] * frame[2 * i];
            path.releaseFrame();
        }
    }
    return energy;
}
} // namespace

TEST (HumFilterTables, FollowTheAllPassDesignRule)
{
    for (auto& set : allSets)
    {
        const auto& c = *set.c;
        const double a[7] = { 1.0, c.a[0], c.a[1], c.a[2], c.a[3], c.a[4], c.a[5] };
        for (int k = 0; k < 7; ++k)
            EXPECT_NEAR (c.b[k], (a[k] + a[6 - k]) / 2.0, 1e-13) << set.analysisRate << " Hz / " << set.f0 << ", b" << k;

        const auto derived = deriveAllPass (set.f0, set.analysisRate);
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR (c.a[i], derived[(size_t) i], 1e-9) << set.analysisRate << " Hz / " << set.f0 << ", a" << i + 1;
    }
}

TEST (HumFilterTables, NotchTheMainsHarmonicsAndPassTheStrings)
{
    for (auto& set : allSets)
    {
        SCOPED_TRACE (std::to_string (set.analysisRate) + " Hz, f0 " + std::to_string (set.f0));
        const auto& c = *set.c;
        EXPECT_NEAR (gain (c, 0.0, set.analysisRate), 1.0, 1e-9);
        EXPECT_NEAR (gain (c, set.analysisRate / 2, set.analysisRate), 1.0, 1e-9);
        for (int h = 1; h <= 3; ++h)
            EXPECT_LT (gain (c, h * set.f0, set.analysisRate), 1e-6);

        EXPECT_NEAR (gain (c, set.f0 - 12.5, set.analysisRate), M_SQRT1_2, 1e-6);
        EXPECT_NEAR (gain (c, 82.4, set.analysisRate), set.gainAtE2, 0.02);
        for (double hz : { 196.0, 247.0, 330.0 })
            EXPECT_GT (gain (c, hz, set.analysisRate), 0.9) << hz;
    }
}

TEST (HumNotchFilter, RemovesHumAndKeepsItsHistoryWhenTheChoiceChanges)
{
    HumNotchFilter filter;
    filter.setCoefficients (&humFilter750Hz50);
    double lateEnergy = 0.0;
    for (int k = 0; k < 3000; ++k)
    {
        const double y = filter.process (std::sin (2 * M_PI * 50.0 * k / 750.0));
        if (k >= 2000)
            lateEnergy += y * y;
    }
    EXPECT_LT (std::sqrt (lateEnergy / 1000.0), 1e-3);

    // Switching to 60 Hz keeps the history: the next output is not what a fresh
    // filter gives for the same input.
    HumNotchFilter fresh;
    fresh.setCoefficients (&humFilter750Hz60);
    filter.setCoefficients (&humFilter750Hz60);
    EXPECT_NE (filter.process (0.25), fresh.process (0.25));
}

TEST (HumNotchFilter, EveryDeviceRateGetsTheNotchOfItsAnalysisRate)
{
    // Hum at full strength (fundamental, 2nd and 3rd harmonic) goes in at the
    // device rate; after six seconds the notch has settled and nothing of it
    // may be left, while a string's tone passes.
    for (int rate : supportedDeviceRates)
    {
        for (double mains : { 50.0, 60.0 })
        {
            SCOPED_TRACE (std::to_string (rate) + " Hz device, " + std::to_string ((int) mains) + " Hz mains");
            const bool use60Hz = mains == 60.0;
            const auto hum = test::hum (mains, rate, 6.0, -1.0);
            const double humOff = lastFrameEnergy (rate, use60Hz, false, hum);
            const double humOn = lastFrameEnergy (rate, use60Hz, true, hum);
            ASSERT_GT (humOff, 1.0); // the hum's harmonics reach the analysis
            EXPECT_LT (humOn / humOff, 1e-6);

            const auto a2 = test::sine (110.0, rate, 6.0);
            EXPECT_GT (lastFrameEnergy (rate, use60Hz, true, a2) / lastFrameEnergy (rate, use60Hz, false, a2), 0.5);
        }
    }
}
