/*
 * Finds the fixed signal path settings for a device rate by searching a constant table. The
 * entries last as long as the program, so callers may keep the pointer.
 */
#include "SampleRates.h"

#include <cmath>

namespace corvane
{

namespace
{
// In each row the analysis rate is the device rate divided by the factor: 44100 / 50 = 882. Rows
// with equal analysis rates share their hum filters.
const RateConfig rateConfigs[] = {
    { 8000, 10, 800.0, &bandPassTables[0], &humFilter800Hz50, &humFilter800Hz60 },
    { 16000, 20, 800.0, &bandPassTables[1], &humFilter800Hz50, &humFilter800Hz60 },
    { 44100, 50, 882.0, &bandPassTables[2], &humFilter882Hz50, &humFilter882Hz60 },
    { 48000, 64, 750.0, &bandPassTables[3], &humFilter750Hz50, &humFilter750Hz60 },
    { 88200, 105, 840.0, &bandPassTables[4], &humFilter840Hz50, &humFilter840Hz60 },
    { 96000, 128, 750.0, &bandPassTables[5], &humFilter750Hz50, &humFilter750Hz60 },
};
} // namespace

const RateConfig* findRateConfig (double deviceRate)
{
    for (auto& config : rateConfigs)
        if (std::abs (deviceRate - config.deviceRate) <= rateTolerance * config.deviceRate)
            return &config;
    return nullptr; // NaN included
}

bool isSupportedDeviceRate (double deviceRate)
{
    return findRateConfig (deviceRate) != nullptr;
}

} // namespace corvane
