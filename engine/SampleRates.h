#pragma once

#include "tables/BandPassTables.h"
#include "tables/HumFilterTables.h"

namespace corvane
{

/** Everything the signal path needs for one supported device rate. */
struct RateConfig
{
    int deviceRate;
    int decimationFactor; // device samples per analysis sample
    double analysisRate;  // Hz
    const BandPassTable* bandPass;
    const HumFilterCoefficients* hum50;
    const HumFilterCoefficients* hum60;
};

constexpr int supportedDeviceRates[] = { 8000, 16000, 44100, 48000, 88200, 96000 };

/** The configuration of a device rate (taken as a truncated integer), or nullptr
    when the rate is not supported. */
const RateConfig* findRateConfig (double deviceRate);

bool isSupportedDeviceRate (double deviceRate);

} // namespace corvane
