#pragma once

#include "tables/BandPassTables.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace corvane
{

/**
    Band-pass filters a stream of device samples with a linear-phase FIR table and
    keeps every D-th output.

    The stream is continuous across blocks: the phase of the decimation carries
    over, so outputs are spaced exactly D input samples apart whatever the block
    sizes are. The filter is evaluated only where an output is due.

    The delay line is stored twice in a row (each sample written at i and i + L),
    so the L most recent samples are always one contiguous run for the dot product.
*/
class BandPassDecimator
{
public:
    /** Selects the table and the factor. Allocates (message thread only); the delay
        line and the phase are reset only when the filter length changes. */
    void configure (const BandPassTable& table, int decimationFactor)
    {
        coefficients = table.taps;
        factor = decimationFactor;

        if ((int) history.size() != 2 * table.length)
        {
            length = table.length;
            history.assign ((size_t) (2 * length), 0.0);
            writeIndex = 0;
            decimationOffset = 0;
        }
    }

    /** Forgets every sample seen: the delay line is zeroed and the next input
        sample completes the next output, as after configure() of a new length. */
    void reset()
    {
        std::fill (history.begin(), history.end(), 0.0);
        writeIndex = 0;
        decimationOffset = 0;
    }

    int getLength() const { return length; }
    int getFactor() const { return factor; }

    /** Feeds a block; calls output (float y, int indexInBlock) for every analysis sample it completes.
        Never allocates. */
    template <typename OutputFn>
    void process (const float* input, int numSamples, OutputFn&& output) noexcept
    {
        if (coefficients == nullptr)
            return;

        int nextOutput = decimationOffset;
        for (int i = 0; i < numSamples; ++i)
        {
            push ((double) input[i]);
            if (i == nextOutput)
            {
                output ((float) filteredOutput(), i);
                nextOutput += factor;
            }
        }
        decimationOffset = nextOutput - numSamples;
    }

private:
    void push (double x)
    {
        history[(size_t) writeIndex] = x;
        history[(size_t) (writeIndex + length)] = x;
        if (++writeIndex == length)
            writeIndex = 0;
    }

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
    int decimationOffset = 0; // index, in the next block, of the input sample that completes the next output
};

} // namespace corvane
