#include "GoertzelBank.h"

#include "CandidateGrids.h"

#include <cmath>

namespace corvane
{

long double GoertzelBank::coefficientFor (long double f, double analysisRate)
{
    // The constant is the double nearest 2 pi, widened: the product is long double.
    return 2.0L * cosl (f * (long double) 6.283185307179586 / (long double) analysisRate);
}

void GoertzelBank::build (double analysisRate, long double pixelsPerHz, int lowestShownHz, const StringTargets& targets)
{
    const auto xOf = [&] (long double f) { return (float) (pixelsPerHz * (f - lowestShownHz)); };
    const auto& offsets = candidateOffsets();
    const size_t count = (size_t) (numStrings * candidatesPerString);
    if (bins.size() != count)
    {
        bins.clear();
        bins.resize (count);
    }

    for (size_t b = 0; b < count; ++b)
    {
        auto& bin = bins[b];
        bin.stringIndex = (int32_t) (b / candidatesPerString);
        bin.frequency = targets[(size_t) bin.stringIndex] + offsets[b % candidatesPerString];
        bin.xPosition = xOf (bin.frequency);
        bin.coefficient = coefficientFor (bin.frequency, analysisRate);
        bin.s1 = bin.s2 = bin.power = 0;
    }
}

void GoertzelBank::clearStates() noexcept
{
    for (auto& bin : bins)
        bin.s1 = bin.s2 = bin.power = 0;
}

} // namespace corvane
