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
    {
        const long double pull = k <= notchedHarmonics ? notchPullHz : 0.0L;
        if (std::fabs (hz - (long double) (k * mainsHz)) <= 0.2L + 0.1L * k + pull + stepHz)
            return true;
    }
    return false;
}

long double HumRule::Track::median() const noexcept
{
    std::array<long double, recentPasses> sorted = recent;
    const auto count = (size_t) std::clamp (held, 1, recentPasses);
    std::sort (sorted.begin(), sorted.begin() + (long) count);
    return sorted[count / 2];
}

void HumRule::Track::push (long double power) noexcept
{
    recent[(size_t) next] = power;
    next = (next + 1) % recentPasses;
    held = std::min (held + 1, recentPasses);
    last = power;
}

void HumRule::Track::pluck (long double before, long double power) noexcept
{
    plucked = true;
    humRise = false;
    roseFrom = before;
    steadyLevel = power;
    steadyPasses = 0;
    passesSincePluck = 0;
}

bool HumRule::Track::holdsLike (long double power) noexcept
{
    const bool falls = power * steadyRatio < last;
    ++passesSincePluck;
    if (passesSincePluck <= checkedPasses)
        // Right after its onset a pluck decays in every pass. The pass after the
        // onset may still rise or hold, when the pick struck late in the onset's
        // frame.
        return passesSincePluck > 1 && ! falls;

    if (power <= steadyRatio * steadyLevel && power * steadyRatio >= steadyLevel)
        ++steadyPasses;
    else
    {
        steadyLevel = power;
        steadyPasses = 0;
    }
    return steadyPasses >= steadyPassesOfHum;
}

void HumRule::reset() noexcept
{
    tracks = {};
    floorRoseLastPass = false;
}

void HumRule::apply (std::array<bool, numStrings>& counts, const std::array<Reading, numStrings>& readings, int mainsHz) noexcept
{
    std::array<bool, numStrings> onset {}, onLine {}, pluckedBefore {}, newOnset {}, holds {};
    int risesOnLines = 0;
    int linesHolding = 0;
    bool anyFloorRose = false;
    for (size_t i = 0; i < tracks.size(); ++i)
    {
        auto& t = tracks[i];
        const long double power = readings[i].power;
        const long double before = t.held > 0 ? t.median() : 0;
        onset[i] = t.held > 0 && power > 0 && power >= onsetRatio * before;
        onLine[i] = onHumLine (readings[i].hz, readings[i].stepHz, mainsHz);
        risesOnLines += onset[i] && onLine[i] ? 1 : 0;
        holds[i] = onset[i] && onLine[i] && power * steadyRatio >= t.last;
        linesHolding += holds[i] ? 1 : 0;
        // A strong line lifts its own string's floor through its side lobes, and a
        // line beyond a grid's end that grid's: only the other strings' floors
        // tell a broadband attack.
        anyFloorRose = anyFloorRose || (readings[i].floorRose && ! readings[i].atGridEnd && ! (onset[i] && onLine[i]));
        pluckedBefore[i] = t.plucked;
        newOnset[i] = onset[i] && ! t.roseLastPass;
        t.roseLastPass = onset[i];

        // The median lags a rise by a few passes: while it does, the rise that hum
        // made is no new pluck, unless the power jumps again over the last pass.
        const bool newRise = onset[i] && power >= onsetRatio * t.last;
        if (! onset[i])
            t.humRise = false;
        if (t.plucked && t.holdsLike (power))
        {
            t.plucked = false; // a hum line: it holds where a pluck decays
            t.humRise = onset[i];
        }
        // A second pluck while it rings carries on the first, from the level the
        // first rose from.
        if (onset[i] && ! t.plucked && (! t.humRise || newRise))
            t.pluck (before, power);
        if (t.plucked && (! counts[i] || power < onsetRatio * t.roseFrom))
            t.plucked = false;
        t.push (power);
    }

    const bool floorRoseBefore = floorRoseLastPass;
    floorRoseLastPass = anyFloorRose;

    for (size_t i = 0; i < tracks.size(); ++i)
    {
        auto& t = tracks[i];
        // Hum that appears rises on several lines at once without an attack (a
        // thump late in the last frame comes before the string's own rise). A
        // string that rang before was plucked before, unless another line that
        // rose with it holds its level as hum does: then this is the rest of
        // the hum's rise. (A pick's thump makes the notch ring on its own lines,
        // 100 and 150 Hz, but that ringing dies away.)
        const bool attack = anyFloorRose || (floorRoseBefore && newOnset[i]);
        if (onset[i] && onLine[i] && risesOnLines >= 2 && ! attack && (! pluckedBefore[i] || linesHolding - (holds[i] ? 1 : 0) > 0))
        {
            t.plucked = false;
            t.humRise = true;
        }
        if (counts[i] && onLine[i] && ! t.plucked)
            counts[i] = false;
    }
}

} // namespace corvane
