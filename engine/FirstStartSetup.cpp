/*
 * Chooses block size and rate independently, each from its own list, with a fixed result for an
 * empty one.
 */
#include "FirstStartSetup.h"

#include <algorithm>

namespace corvane
{

namespace
{
constexpr int preferredLargestBlock = 1024;
constexpr double lowestFirstStartRate = 44100.0;
} // namespace

FirstStartSetup chooseFirstStartSetup (const std::vector<int>& bufferSizes, const std::vector<double>& sampleRates)
{
    FirstStartSetup setup;

    if (! bufferSizes.empty())
    {
        setup.bufferSize = *std::max_element (bufferSizes.begin(), bufferSizes.end());
        // Only an offered size is chosen: {256, 1024, 2048} gives 1024, but {256, 2048} keeps
        // 2048.
        const bool offersPreferred = std::find (bufferSizes.begin(), bufferSizes.end(), preferredLargestBlock) != bufferSizes.end();
        if (setup.bufferSize > preferredLargestBlock && offersPreferred)
            setup.bufferSize = preferredLargestBlock;
    }

    // An empty list has no minimum to dereference, so the floor stands in for it.
    setup.sampleRate = sampleRates.empty() ? lowestFirstStartRate : *std::min_element (sampleRates.begin(), sampleRates.end());
    setup.sampleRate = std::max (setup.sampleRate, lowestFirstStartRate);
    return setup;
}

} // namespace corvane
