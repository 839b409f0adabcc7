#pragma once

namespace corvane
{

/** One stage of a decimation chain: linear-phase FIR taps at the stage's input
    rate; every `factor`-th output is kept. */
struct DecimationStage
{
    int factor;
    const double* taps;
    int length;
};

constexpr int maxDecimationStages = 4;

/**
    The band-pass decimation of one device rate, as a chain of stages. The early
    stages are plain low-passes that each lower the rate a few times; the last one,
    at twice the analysis rate, shapes the band (its half-gain edges set the
    readable range). Together they keep everything that would fold into the
    strings' band far below the detection floor (BandPassFigures.h).
*/
struct BandPassTable
{
    int deviceRate;
    int numStages;
    DecimationStage stages[maxDecimationStages];

    int totalFactor() const
    {
        int f = 1;
        for (int i = 0; i < numStages; ++i)
            f *= stages[i].factor;
        return f;
    }
};

constexpr int numBandPassTables = 6;

/** In the order of the supported device rates: 8000, 16000, 44100, 48000, 88200, 96000. */
extern const BandPassTable bandPassTables[numBandPassTables];

} // namespace corvane
