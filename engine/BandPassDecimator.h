#pragma once

#include "tables/BandPassTables.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace corvane
{

/**
    One stage of the decimation: a linear-phase FIR that keeps every M-th output
    and is evaluated only there.

    The delay line is stored twice in a row (each sample written at i and i + L),
    so the L most recent samples are always one contiguous run for the dot product.
*/
class DecimationStageFilter
{
public:
    /** Allocates (message thread only); the delay line and the phase start empty. */
    void configure (const DecimationStage& stage)
    {
        coefficients = stage.taps;
        factor = stage.factor;
        length = stage.length;
        history.assign ((size_t) (2 * length), 0.0);
        reset();
    }

    void reset()
    {
        std::fill (history.begin(), history.end(), 0.0);
        writeIndex = 0;
        samplesToNextOutput = 0;
    }

    int getLength() const { return length; }
    int getFactor() const { return factor; }

    /** Takes one input sample; true, with the output in y, when an output is due
        (for the first sample, then every factor-th). */
    bool push (double x, double& y) noexcept
    {
        history[(size_t) writeIndex] = x;
        history[(size_t) (writeIndex + length)] = x;
        if (++writeIndex == length)
            writeIndex = 0;

        if (samplesToNextOutput > 0)
        {
            --samplesToNextOutput;
            return false;
        }
        samplesToNextOutput = factor - 1;
        y = filteredOutput();
        return true;
    }

private:
    /** Tap 0 meets the oldest of the L latest samples. Four partial sums break
        the dependency chain of one long sum (about four times faster); the order
        of additions is fixed, so results never depend on block sizes. */
    double filteredOutput() const
    {
        const double* oldest = history.data() + writeIndex;
        double sum0 = 0.0, sum1 = 0.0, sum2 = 0.0, sum3 = 0.0;
        int k = 0;
        for (; k + 4 <= length; k += 4)
        {
            sum0 += coefficients[k] * oldest[k];
            sum1 += coefficients[k + 1] * oldest[k + 1];
            sum2 += coefficients[k + 2] * oldest[k + 2];
            sum3 += coefficients[k + 3] * oldest[k + 3];
        }
        for (; k < length; ++k)
            sum0 += coefficients[k] * oldest[k];
        return (sum0 + sum1) + (sum2 + sum3);
    }

    const double* coefficients = nullptr;
    int length = 0;
    int factor = 1;
    std::vector<double> history;
    int writeIndex = 0;
    int samplesToNextOutput = 0;
};

/**
    Band-pass filters a stream of device samples down to the analysis rate through
    the chain of stages of a BandPassTable (each stage feeds the next at its lower
    rate), keeping one output every D input samples, D the product of the stages'
    factors.

    The stream is continuous across blocks: every stage's phase carries over, so
    outputs are spaced exactly D input samples apart (the first at the first
    input sample) whatever the block sizes are.
*/
class BandPassDecimator
{
public:
    /** Selects the chain. Allocates (message thread only); starts with no history. */
    void configure (const BandPassTable& table)
    {
        numStages = table.numStages;
        for (int i = 0; i < numStages; ++i)
            stages[(size_t) i].configure (table.stages[i]);
        factor = table.totalFactor();
    }

    /** Forgets every sample seen: the next input sample completes the next output. */
    void reset()
    {
        for (int i = 0; i < numStages; ++i)
            stages[(size_t) i].reset();
    }

    int getFactor() const { return factor; }
    int getNumStages() const { return numStages; }
    const DecimationStageFilter& getStage (int i) const { return stages[(size_t) i]; }

    /** Feeds a block; calls output (float y, int indexInBlock) for every analysis sample it completes.
        Never allocates. */
    template <typename OutputFn>
    void process (const float* input, int numSamples, OutputFn&& output) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            double y = (double) input[i];
            int s = 0;
            while (s < numStages && stages[(size_t) s].push (y, y))
                ++s;
            if (numStages > 0 && s == numStages)
                output ((float) y, i);
        }
    }

private:
    std::array<DecimationStageFilter, maxDecimationStages> stages;
    int numStages = 0;
    int factor = 1;
};

} // namespace corvane
