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
    if (probes.size() != (size_t) numStrings)
        probes.assign ((size_t) numStrings, GoertzelBin {});

    for (size_t b = 0; b < count; ++b)
    {
        auto& bin = bins[b];
        bin.stringIndex = (int32_t) (b / candidatesPerString);
        bin.frequency = targets[(size_t) bin.stringIndex] + offsets[b % candidatesPerString];
        bin.xPosition = xOf (bin.frequency);
        bin.coefficient = coefficientFor (bin.frequency, analysisRate);
        bin.s1 = bin.s2 = bin.power = 0;
    }
    for (size_t i = 0; i < probes.size(); ++i)
    {
        probes[i].s1 = probes[i].s2 = probes[i].power = 0;
        tuneProbe (i, 0, analysisRate);
    }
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
