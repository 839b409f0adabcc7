#include "GoertzelBank.h"

#include "CandidateGrids.h"

#include <algorithm>
#include <cmath>

namespace corvane
{

namespace
{
/**
    The recurrences of `filters` filters (a multiple of Group), Group at a time:
    each group's states stay in registers over all `count` samples. The inner loop
    over the group has no dependency between its filters, so it vectorises. No
    fused multiply-add and no reordering: every build (and each clone below) gives
    the same bits.

    On x86-64 with GCC the function is cloned for AVX2 (four doubles a register
    instead of two) and the loader picks the clone the processor runs.
*/
template <size_t Group>
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
__attribute__ ((target_clones ("avx2", "default")))
#endif
void advanceStates (const double* __restrict coefficients, double* __restrict states1, double* __restrict states2, size_t filters,
                    const double* __restrict x, int count) noexcept
{
    for (size_t g = 0; g < filters; g += Group)
    {
        double c[Group], s1[Group], s2[Group];
        for (size_t k = 0; k < Group; ++k)
        {
            c[k] = coefficients[g + k];
            s1[k] = states1[g + k];
            s2[k] = states2[g + k];
        }
        for (int i = 0; i < count; ++i)
        {
            const double xi = x[i];
            for (size_t k = 0; k < Group; ++k)
            {
                const double s0 = xi + (c[k] * s1[k] - s2[k]);
                s2[k] = s1[k];
                s1[k] = s0;
            }
        }
        for (size_t k = 0; k < Group; ++k)
        {
            states1[g + k] = s1[k];
            states2[g + k] = s2[k];
        }
    }
}
} // namespace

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
    const size_t filters = (count + probes.size() + filtersPerGroup - 1) / filtersPerGroup * filtersPerGroup;
    if (coefficients.size() != filters)
    {
        coefficients.assign (filters, 0.0); // the padding filters run too, but nothing reads them
        states1.assign (filters, 0.0);
        states2.assign (filters, 0.0);
    }
    std::fill (states1.begin(), states1.end(), 0.0);
    std::fill (states2.begin(), states2.end(), 0.0);

    for (size_t b = 0; b < count; ++b)
    {
        auto& bin = bins[b];
        bin.stringIndex = (int32_t) (b / candidatesPerString);
        bin.frequency = targets[(size_t) bin.stringIndex] + offsets[b % candidatesPerString];
        bin.xPosition = xOf (bin.frequency);
        bin.coefficient = coefficientFor (bin.frequency, analysisRate);
        bin.s1 = bin.s2 = bin.power = 0;
        setStateCoefficient (b, bin.coefficient);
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
    setStateCoefficient (bins.size() + i, probe.coefficient);
}

void GoertzelBank::setStateCoefficient (size_t filter, long double coefficient) noexcept
{
    if (filter < coefficients.size())
        coefficients[filter] = (double) coefficient;
}

void GoertzelBank::advance (const double* x, int count) noexcept
{
    advanceStates<filtersPerGroup> (coefficients.data(), states1.data(), states2.data(), coefficients.size(), x, count);
}

void GoertzelBank::publishStates() noexcept
{
    for (size_t b = 0; b < bins.size(); ++b)
    {
        bins[b].s1 = states1[b];
        bins[b].s2 = states2[b];
    }
    for (size_t i = 0; i < probes.size(); ++i)
    {
        probes[i].s1 = states1[bins.size() + i];
        probes[i].s2 = states2[bins.size() + i];
    }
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
    std::fill (states1.begin(), states1.end(), 0.0);
    std::fill (states2.begin(), states2.end(), 0.0);
}

} // namespace corvane
