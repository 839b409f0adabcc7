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

/** How far a rate may lie from a supported one, as a ratio, and still be
    analysed as that one: readings are then off by at most 0.035 cents (0.96 Hz
    at 48 kHz, 0.16 Hz at 8 kHz, the same on either side). */
constexpr double rateTolerance = 2.0e-5;

/** The configuration of the supported rate within rateTolerance of a device
    rate, or nullptr when there is none. */
const RateConfig* findRateConfig (double deviceRate);

bool isSupportedDeviceRate (double deviceRate);

} // namespace corvane
