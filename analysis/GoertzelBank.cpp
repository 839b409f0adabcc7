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

void GoertzelBank::build (double analysisRate, long double pixelsPerHz, int lowestShownHz)
{
    const auto xOf = [&] (long double f) { return (float) (pixelsPerHz * (f - lowestShownHz)); };

    if (! bins.empty())
    {
        for (auto& bin : bins)
        {
            bin.xPosition = xOf (bin.frequency);
            bin.coefficient = coefficientFor (bin.frequency, analysisRate);
            bin.s1 = bin.s2 = bin.power = 0;
        }
        return;
    }

    const auto& grids = candidateGrids();
    bins.reserve ((size_t) (numStrings * candidatesPerString));
    for (int s = 0; s < numStrings; ++s)
        for (long double f : grids[(size_t) s])
            bins.push_back ({ (int32_t) stringNominalHz[s], xOf (f), f, coefficientFor (f, analysisRate), 0, 0, 0 });
}

void GoertzelBank::clearStates() noexcept
{
    for (auto& bin : bins)
        bin.s1 = bin.s2 = bin.power = 0;
}

} // namespace corvane
