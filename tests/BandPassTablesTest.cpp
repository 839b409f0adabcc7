// The committed band-pass decimation chains, measured on the whole chain against
// every response figure the decimator relies on (pass band flatness, crossings,
// and how far everything that folds into the strings' band is kept down).

#include "engine/BandPassDecimator.h"
#include "engine/SampleRates.h"
#include "tools/test-support/BandPassFigures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using namespace corvane;

class BandPassTableFigures : public ::testing::TestWithParam<int>
{};

TEST_P (BandPassTableFigures, EarlyStagesAreLinearPhaseAndTheChainReachesTheAnalysisRate)
{
    const auto* config = findRateConfig (GetParam());
    ASSERT_NE (config, nullptr);
    const auto& table = *config->bandPass;

    EXPECT_EQ (table.deviceRate, GetParam());
    ASSERT_GE (table.numStages, 1);
    ASSERT_LE (table.numStages, maxDecimationStages);
    EXPECT_EQ (table.totalFactor(), config->decimationFactor);
    for (int s = 0; s < table.numStages; ++s)
    {
        const auto& stage = table.stages[s];
        ASSERT_GE (stage.factor, 2) << "stage " << s;
        if (s == table.numStages - 1)
            continue; // minimum phase
        for (int i = 0; i < stage.length / 2; ++i)
            ASSERT_EQ (stage.taps[i], stage.taps[stage.length - 1 - i]) << "stage " << s << ", tap " << i;
    }
}

TEST_P (BandPassTableFigures, MeetsEveryResponseFigure)
{
    const auto chain = bandpass::chainOf (*findRateConfig (GetParam())->bandPass);
    for (auto& m : bandpass::measureFigures (chain, GetParam(), true))
    {
        EXPECT_TRUE (m.ok()) << m.name << " = " << m.value << ", allowed " << m.allowed.lo << " .. " << m.allowed.hi;
        if (m.name.find ("folding") != std::string::npos)
            std::printf ("%6d Hz: %s: %.1f dB (from %.1f Hz to %.0f Hz)\n", GetParam(), m.name.c_str(), m.value,
                         bandpass::lowestFoldingHz (bandpass::outputRate (chain)), GetParam() * 0.5);
    }
}

TEST_P (BandPassTableFigures, ATonesOnsetArrivesAsSoonAsBeforeTheDeepStopBand)
{
    // A 150 Hz tone switched on: the decimated output reaches half its final
    // level within 14 ms (the single linear-phase band-pass with the shallow stop
    // band delayed by 9.8 to 12.3 ms; a linear-phase chain with this stop band
    // would need about 45 ms, which moves a pluck's attack later into the first
    // frame and changes what the first pass reads).
    const double rate = GetParam();
    const auto* config = findRateConfig (rate);
    BandPassDecimator d;
    d.configure (*config->bandPass);
    const double onset = 0.5;
    auto input = std::vector<float> ((size_t) (onset * rate), 0.0f);
    for (int i = 0; i < (int) rate / 2; ++i)
        input.push_back ((float) std::sin (2.0 * M_PI * 150.0 * i / rate));

    std::vector<std::pair<double, double>> out; // time, value
    d.process (input.data(), (int) input.size(), [&] (float y, int i) { out.push_back ({ i / rate, std::abs (y) }); });
    double steady = 0.0;
    for (auto& o : out)
        if (o.first > onset + 0.3)
            steady = std::max (steady, o.second);
    double arrival = 1e9;
    for (auto& o : out)
        if (o.first >= onset && o.second >= 0.5 * steady)
        {
            arrival = o.first - onset;
            break;
        }
    std::printf ("%6d Hz: a 150 Hz tone arrives at half its level after %.1f ms\n", (int) rate, 1000 * arrival);
    EXPECT_LE (arrival, 0.014);
}

INSTANTIATE_TEST_SUITE_P (AllRates, BandPassTableFigures, ::testing::Values (8000, 16000, 44100, 48000, 88200, 96000));

TEST (RateTable, MapsEverySupportedRateAndRefusesOthers)
{
    struct Case
    {
        double rate;
        int factor;
        double analysis;
    };
    for (auto c : { Case { 8000, 10, 800 }, Case { 16000, 20, 800 }, Case { 44100, 50, 882 }, Case { 48000, 64, 750 },
                    Case { 88200, 105, 840 }, Case { 96000, 128, 750 } })
    {
        const auto* config = findRateConfig (c.rate);
        ASSERT_NE (config, nullptr) << c.rate;
        EXPECT_EQ (config->decimationFactor, c.factor);
        EXPECT_EQ (config->analysisRate, c.analysis);
        EXPECT_DOUBLE_EQ (c.rate / c.factor, c.analysis);
    }

    EXPECT_EQ (findRateConfig (22050), nullptr);
    EXPECT_EQ (findRateConfig (0), nullptr);
    EXPECT_NE (findRateConfig (48000.7), nullptr); // within the tolerance (Lv2Plugin tests its edges)
}
