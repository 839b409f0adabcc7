#include "GoertzelBank.h"

#include "CandidateGrids.h"

#include <cfloat>
#include <cmath>

namespace corvane
{

long double GoertzelBank::coefficientFor (long double f, double analysisRate)
{
    // 328 Hz (only E4's grid holds it) gets coefficient 0, as the tuner always
    // has; its neighbours 327.9 and 328.1 Hz cover that frequency.
    const long double special = 328.0L;
    const long double diff = std::fabs (f - special);
    if (diff <= LDBL_EPSILON * std::fmin (f, special) || diff < LDBL_MIN) // LDBL_EPSILON is 2^-63
        return 0.0L;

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

void GoertzelBank::clearStates()
{
    for (auto& bin : bins)
        bin.s1 = bin.s2 = bin.power = 0;
}

} // namespace corvane
