// The committed band-pass tables, measured against every response figure the
// decimator relies on (pass band flatness, anti-alias rejection, crossings).

#include "engine/SampleRates.h"
#include "tools/test-support/BandPassFigures.h"

#include <gtest/gtest.h>

#include <map>

using namespace corvane;

class BandPassTableFigures : public ::testing::TestWithParam<int>
{};

TEST_P (BandPassTableFigures, HasItsLengthAndIsLinearPhase)
{
    const auto* config = findRateConfig (GetParam());
    ASSERT_NE (config, nullptr);
    const auto& table = *config->bandPass;

    const std::map<int, int> lengths { { 8000, 197 }, { 16000, 393 }, { 44100, 1082 }, { 48000, 1177 }, { 88200, 1724 }, { 96000, 1876 } };
    EXPECT_EQ (table.deviceRate, GetParam());
    EXPECT_EQ (table.length, lengths.at (GetParam()));

    for (int i = 0; i < table.length / 2; ++i)
        ASSERT_EQ (table.taps[i], table.taps[table.length - 1 - i]) << "tap " << i;
}

TEST_P (BandPassTableFigures, MeetsEveryResponseFigure)
{
    const auto& table = *findRateConfig (GetParam())->bandPass;
    const std::vector<double> taps (table.taps, table.taps + table.length);

    for (auto& m : bandpass::measureFigures (taps, GetParam(), true))
        EXPECT_TRUE (m.ok()) << m.name << " = " << m.value << ", allowed " << m.allowed.lo << " .. " << m.allowed.hi;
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
    EXPECT_NE (findRateConfig (48000.7), nullptr); // taken as a truncated integer
}
