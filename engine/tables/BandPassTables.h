#pragma once

namespace corvane
{

/** One band-pass decimation filter: linear-phase FIR taps for one device rate. */
struct BandPassTable
{
    int deviceRate;
    const double* taps;
    int length;
};

constexpr int numBandPassTables = 6;

/** In the order of the supported device rates: 8000, 16000, 44100, 48000, 88200, 96000. */
extern const BandPassTable bandPassTables[numBandPassTables];

} // namespace corvane
