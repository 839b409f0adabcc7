/*
 * Turns a run of period estimates into one note reading or none. addEstimate() feeds the history
 * on each hop; decide() then judges it once per pass through peek(), which takes the pitch from
 * noteHz(), the scatter from spreadCents() and the clarity from the newest estimate. The `shown`
 * flag carries the last decision into the next, selecting the looser limits, and readingOf()
 * places an accepted pitch against the tuning.
 */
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
    // Shifts each estimate one place older; the oldest wraps round to the front, where the new one
    // overwrites it.
    std::rotate (history.rbegin(), history.rbegin() + 1, history.rend());
    history[0] = estimate;
}

double SingleNoteRule::spreadCents() const noexcept
{
    double lowest = HUGE_VAL, highest = 0;
    for (int i = 0; i < agreeingEstimates; ++i)
    {
        lowest = std::min (lowest, history[(size_t) i].hz);
        highest = std::max (highest, history[(size_t) i].hz);
    }
    // One estimate of 0 Hz makes the spread infinite, so it fails both spread limits.
    return lowest > 0 ? 1200.0 * std::log2 (highest / lowest) : HUGE_VAL;
}

double SingleNoteRule::noteHz() const noexcept
{
    double lowest = HUGE_VAL, highest = 0;
    for (int i = 0; i < agreeingEstimates; ++i)
    {
        lowest = std::min (lowest, history[(size_t) i].hz);
        highest = std::max (highest, history[(size_t) i].hz);
    }
    if (lowest <= 0)
        return 0;
    // The mean of the latest estimates that agree with these (a new note or a
    // peg turn breaks the run): a steady note's estimates differ by noise.
    double sum = 0;
    int averaged = 0;
    // With latest estimates of 110.0, 110.1 and 110.2 Hz the window runs from about 109.88 to
    // 110.32 Hz, so an older 109.8 ends the run.
    const double agreeingLow = highest * std::pow (2.0, -enterSpreadCents / 1200),
                 agreeingHigh = lowest * std::pow (2.0, enterSpreadCents / 1200);
    for (const auto& e : history)
    {
        if (e.hz < agreeingLow || e.hz > agreeingHigh)
            break;
        sum += e.hz;
        ++averaged;
    }
    // If even the newest estimate misses the window, this gives 0 instead of dividing by zero, and
    // peek() reports no note.
    return sum / std::max (averaged, 1);
}

bool SingleNoteRule::farBelowStrings (double hz, const Tuning& tuning) noexcept
{
    long double lowestTarget = tuning.targetHz (0);
    for (int s = 1; s < numStrings; ++s)
        lowestTarget = std::min (lowestTarget, tuning.targetHz (s));
    // For a lowest target of 82.4 Hz the limit, 700 cents down, is about 55 Hz.
    return centsFrom (lowestTarget, hz) < -100.0L * semitonesBelowLowestString;
}

SingleNoteReading SingleNoteRule::decide (const std::array<overtones::ShownString, numStrings>& shownStrings, const Tuning& tuning,
                                          double leakHz, double fundamentalShare) noexcept
{
    // peek() must still see the previous pass's `shown`, so the flag is updated only afterwards.
    auto reading = peek (shownStrings, tuning, leakHz, fundamentalShare);
    shown = reading.present;
    return reading;
}

SingleNoteReading SingleNoteRule::peek (const std::array<overtones::ShownString, numStrings>& shownStrings, const Tuning& tuning,
                                        double leakHz, double fundamentalShare) const noexcept
{
    const double hz = noteHz();
    if (hz <= 0)
        return {};
    const double spread = spreadCents();
    const double clarity = history[0].clarity;

    int offMultiples = 0, onMultiples = 0;
    for (const auto& string : shownStrings)
    {
        if (string.hz <= 0)
            continue;
        if (overtones::onMultipleOfNote (string, hz, multipleToleranceCents, leakHz))
            ++onMultiples;
        else
            ++offMultiples;
    }
    // Far below the strings only a note whose fundamental sounds: a harmonic
    // chord repeats there too, with nothing at that frequency.
    const bool highEnough = ! farBelowStrings (hz, tuning) || fundamentalShare >= bassFundamentalShare;

    const bool enters = clarity >= enterClarity && spread <= enterSpreadCents && offMultiples == 0 && highEnough;
    const bool stays = shown && clarity >= stayClarity && spread <= staySpreadCents &&
        (offMultiples == 0 || (offMultiples <= strayStringsWhileShown && onMultiples > 0)) && highEnough;
    return enters || stays ? readingOf (hz, clarity, tuning) : SingleNoteReading {};
}

SingleNoteReading readingOf (double hz, double clarity, const Tuning& tuning) noexcept
{
    // A later string must be nearer by more than this: 249.8 cents does not displace 250.2.
    constexpr double nearlyEqualCents = 0.5;
    SingleNoteReading r;
    r.present = true;
    r.hz = hz;
    r.clarity = clarity;
    // At A4 = 440, 450 Hz is 0.39 semitones up, which rounds to 0: nearest is A4, at about +38.9
    // cents.
    r.nearest = a4Note + (MidiNote) std::lround (12.0 * std::log2 (hz / tuning.a4Hz));
    r.cents = (double) centsFrom (noteFrequency (r.nearest, tuning.a4Hz), hz);
    for (int s = 0; s < numStrings; ++s)
    {
        const double cents = (double) centsFrom (tuning.targetHz (s), hz);
        // A note midway between two strings stays with the lower one.
        if (r.string < 0 || std::fabs (cents) < std::fabs (r.stringCents) - nearlyEqualCents)
        {
            r.string = s;
            r.stringCents = cents;
        }
    }
    return r;
}

} // namespace corvane
