#include "SingleNoteRule.h"

#include <algorithm>
#include <cmath>

namespace corvane
{

void SingleNoteRule::reset()
{
    history.fill ({});
    shown = false;
}

void SingleNoteRule::addEstimate (const PeriodEstimate& estimate) noexcept
{
    std::rotate (history.rbegin(), history.rbegin() + 1, history.rend());
    history[0] = estimate;
}

double centsFromMultiple (long double hz, double noteHz, int& multiple) noexcept
{
    multiple = noteHz > 0 ? (int) std::lround ((double) hz / noteHz) : 0;
    if (multiple < 1 || hz <= 0)
        return HUGE_VAL;
    return std::fabs ((double) centsFrom (multiple * (long double) noteHz, hz));
}

SingleNoteReading SingleNoteRule::decide (const std::array<long double, numStrings>& shownStrings, const Tuning& tuning) noexcept
{
    double lowest = HUGE_VAL, highest = 0, sum = 0;
    for (const auto& e : history)
    {
        lowest = std::min (lowest, e.hz);
        highest = std::max (highest, e.hz);
        sum += e.hz;
    }
    const double clarity = history[0].clarity;
    if (lowest <= 0)
    {
        shown = false;
        return {};
    }
    const double hz = sum / (double) history.size();
    const double spread = 1200.0 * std::log2 (highest / lowest);

    int offMultiples = 0;
    for (const auto stringHz : shownStrings)
    {
        int multiple = 0;
        if (stringHz > 0 && centsFromMultiple (stringHz, hz, multiple) > multipleToleranceCents)
            ++offMultiples;
    }
    long double lowestTarget = tuning.targetHz (0);
    for (int s = 1; s < numStrings; ++s)
        lowestTarget = std::min (lowestTarget, tuning.targetHz (s));
    const bool highEnough = centsFrom (lowestTarget, hz) >= -100.0L * semitonesBelowLowestString;

    const bool enters = clarity >= enterClarity && spread <= enterSpreadCents && offMultiples == 0 && highEnough;
    const bool stays = shown && clarity >= stayClarity && spread <= staySpreadCents && offMultiples <= strayStringsWhileShown && highEnough;
    shown = enters || stays;
    return shown ? readingOf (hz, clarity, tuning) : SingleNoteReading {};
}

SingleNoteReading readingOf (double hz, double clarity, const Tuning& tuning) noexcept
{
    SingleNoteReading r;
    r.present = true;
    r.hz = hz;
    r.clarity = clarity;
    r.nearest = a4Note + (MidiNote) std::lround (12.0 * std::log2 (hz / tuning.a4Hz));
    r.cents = (double) centsFrom (noteFrequency (r.nearest, tuning.a4Hz), hz);
    for (int s = 0; s < numStrings; ++s)
    {
        const double cents = (double) centsFrom (tuning.targetHz (s), hz);
        if (r.string < 0 || std::fabs (cents) < std::fabs (r.stringCents))
        {
            r.string = s;
            r.stringCents = cents;
        }
    }
    return r;
}

} // namespace corvane
