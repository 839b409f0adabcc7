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
        for (size_t i = 0; i < probes.size(); ++i)
            tuneProbe (i, 0, analysisRate);
        return;
    }

    const auto& grids = candidateGrids();
    bins.reserve ((size_t) (numStrings * candidatesPerString));
    for (int s = 0; s < numStrings; ++s)
        for (long double f : grids[(size_t) s])
            bins.push_back ({ (int32_t) stringNominalHz[s], xOf (f), f, coefficientFor (f, analysisRate), 0, 0, 0 });
    probes.assign ((size_t) numStrings, GoertzelBin {});
}

void GoertzelBank::tuneProbe (size_t i, long double hz, double analysisRate) noexcept
{
    if (i >= probes.size())
        return;
    auto& probe = probes[i];
    // Above half the analysis rate a filter would measure an alias, not the partial.
    const bool on = hz > 0 && hz < 0.5L * (long double) analysisRate;
    probe.frequency = on ? hz : 0;
    probe.coefficient = on ? coefficientFor (hz, analysisRate) : 0;
}

long double GoertzelBank::probePower (size_t i) const noexcept
{
    if (i >= probes.size() || probes[i].frequency <= 0)
        return 0;
    const auto& p = probes[i];
    return (p.s2 * p.s2 + p.s1 * p.s1) - p.coefficient * p.s2 * p.s1;
}

void GoertzelBank::clearStates() noexcept
{
    for (auto& bin : bins)
        bin.s1 = bin.s2 = bin.power = 0;
    for (auto& probe : probes)
        probe.s1 = probe.s2 = probe.power = 0;
}

} // namespace corvane
