/*
 * Judges from frequencies and powers alone whether a reading is a partial of something lower.
 * explain() combines nearMultiple() with a power margin, while onMultipleOfNote() works separately
 * with its caller's tolerance. Nothing is kept between calls.
 */
#include "OvertoneRule.h"

#include <algorithm>
#include <cmath>

namespace corvane::overtones
{

bool nearMultiple (long double hz, long double lowerHz) noexcept
{
    if (hz <= 0 || lowerHz <= 0)
        return false;
    // Distance is in cents, so the tolerance is equally strict at every n: 246.94 Hz over 82.41 Hz
    // is 2 cents below n = 3 and matches.
    for (int n = lowestMultiple; n <= highestMultiple; ++n)
        if (std::fabs (1200.0L * std::log2 (hz / (n * lowerHz))) <= toleranceCents)
            return true;
    return false;
}

bool onMultipleOfNote (const ShownString& s, long double noteHz, long double toleranceCents, long double leakHz) noexcept
{
    // A reading under half of noteHz rounds to 0 and is rejected below, as is a noteHz of 0.
    const long double multiple = noteHz > 0 ? std::round (s.hz / noteHz) : 0;
    if (multiple < 1 || s.hz <= 0)
        return false;
    const long double partial = multiple * noteHz;
    constexpr long double semitone = 1.0594630943592953L; // 2^(1/12)
    long double reach = partial * (std::pow (2.0L, toleranceCents / 1200) - 1);
    // The outer max lets leakHz widen the reach but never narrow it.
    if (partial < s.gridLowHz || partial > s.gridHighHz)
        reach = std::max (reach, std::min (leakHz, partial * (semitone - 1)));
    return std::fabs (s.hz - partial) <= reach;
}

std::array<int, numStrings> explain (const std::array<Reading, numStrings>& readings) noexcept
{
    std::array<int, numStrings> overtoneOf;
    overtoneOf.fill (-1);
    // Ascending order matters: overtoneOf[lower] must be final before a higher string consults it.
    for (size_t upper = 1; upper < readings.size(); ++upper)
    {
        const auto& u = readings[upper];
        if (! u.counts)
            continue;
        for (size_t lower = 0; lower < upper; ++lower)
        {
            const auto& l = readings[lower];
            if (! l.counts || overtoneOf[lower] >= 0) // a hidden string explains nothing
                continue;
            const long double reference = std::max (l.power, l.secondPartialPower);
            if (nearMultiple (u.hz, l.hz) && u.power * marginRatio <= reference)
            {
                overtoneOf[upper] = (int) lower;
                break;
            }
        }
    }
    return overtoneOf;
}

} // namespace corvane::overtones
