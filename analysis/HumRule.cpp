#include "HumRule.h"

#include <algorithm>
#include <cmath>

namespace corvane
{

bool HumRule::onHumLine (long double hz, long double stepHz, int mainsHz) noexcept
{
    if (mainsHz <= 0)
        return false;
    for (int k = 1; k <= highestHarmonic; ++k)
        if (std::fabs (hz - (long double) (k * mainsHz)) <= 0.2L + 0.1L * k + stepHz)
            return true;
    return false;
}

long double HumRule::Track::median() const noexcept
{
    std::array<long double, recentPasses> sorted = recent;
    std::sort (sorted.begin(), sorted.begin() + held);
    return sorted[(size_t) held / 2];
}

void HumRule::Track::push (long double power) noexcept
{
    recent[(size_t) next] = power;
    next = (next + 1) % recentPasses;
    held = std::min (held + 1, recentPasses);
}

void HumRule::reset() noexcept
{
    tracks = {};
}

void HumRule::apply (std::array<bool, numStrings>& counts, const std::array<Reading, numStrings>& readings, int mainsHz) noexcept
{
    std::array<bool, numStrings> onset {}, onLine {};
    int risesOnLines = 0;
    bool anyFloorRose = false;
    for (size_t i = 0; i < tracks.size(); ++i)
    {
        auto& t = tracks[i];
        const long double power = readings[i].power;
        const long double before = t.held > 0 ? t.median() : 0;
        onset[i] = t.held > 0 && power > 0 && power >= onsetRatio * before;
        onLine[i] = onHumLine (readings[i].hz, readings[i].stepHz, mainsHz);
        risesOnLines += onset[i] && onLine[i] ? 1 : 0;
        // A strong line lifts its own string's floor through its side lobes, and a
        // line beyond a grid's end that grid's: only the other strings' floors
        // tell a broadband attack.
        anyFloorRose = anyFloorRose || (readings[i].floorRose && ! readings[i].atGridEnd && ! (onset[i] && onLine[i]));
        t.push (power);

        if (onset[i] && ! t.plucked) // a second pluck while it rings carries on the first
        {
            t.plucked = true;
            t.roseFrom = before;
        }
        if (t.plucked && (! counts[i] || power < onsetRatio * t.roseFrom))
            t.plucked = false;
    }

    for (size_t i = 0; i < tracks.size(); ++i)
    {
        auto& t = tracks[i];
        if (onset[i] && onLine[i] && risesOnLines >= 2 && ! anyFloorRose)
            t.plucked = false; // hum appearing
        if (counts[i] && onLine[i] && ! t.plucked)
            counts[i] = false;
    }
}

} // namespace corvane
