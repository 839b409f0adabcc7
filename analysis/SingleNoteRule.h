#pragma once

#include "OvertoneRule.h"
#include "PeriodEstimator.h"
#include "SingleNote.h"

#include <array>

namespace corvane
{

/**
    Decides, once per analysis pass, whether one clear note sounds, from the
    period estimates of the latest hops and the strings the six filter banks
    show, and turns it into what the player is told (SingleNoteReading).

    A note is shown when its clarity is at least `enterClarity`, the latest
    `agreeingEstimates` estimates lie within `enterSpreadCents` of each other,
    every string the banks show lies within `multipleToleranceCents` of a whole
    multiple of it (a strum shows strings that are not), and it lies no more than
    `semitonesBelowLowestString` below the tuning's lowest string (a harmonic
    chord such as an open-D strum repeats clearly an octave below its lowest
    note) unless its own fundamental sounds (a bass note such as E1). Once shown, it stays while the looser `stay*` figures hold and at
    most one string off its multiples sounds beside one on them: a second string
    touched by accident does not flip the view between one note and all
    strings, but two notes whose sum happens to repeat at a lower period (a
    note claimed while neither string was lit yet) do not hold it.

    Plain C++, no allocation.
*/
class SingleNoteRule
{
public:
    static constexpr double enterClarity = 0.93, stayClarity = 0.80;
    static constexpr double enterSpreadCents = 5.0, staySpreadCents = 10.0;
    static constexpr double multipleToleranceCents = 15.0;
    static constexpr int semitonesBelowLowestString = 7;
    static constexpr int agreeingEstimates = 3;
    /** The reading is the mean of the latest estimates (up to this many: 160 ms)
        that lie within enterSpreadCents of the agreeing ones. */
    static constexpr int averagedEstimates = 16;
    static constexpr int strayStringsWhileShown = 1;
    /** The share of the sound's power a note far below the strings must have at
        its own frequency (-30 dB): a bass string's fundamental lies at most
        about 20 dB under its second partial, while a strum's common period an
        octave under its lowest string has none. */
    static constexpr double bassFundamentalShare = 0.001;

    void reset();

    /** One hop's estimate, oldest first. */
    void addEstimate (const PeriodEstimate& estimate) noexcept;

    /** The pass's decision. `shownStrings` holds each string's reading where the
        banks show it; one at its grid's edge within `leakHz` of a multiple counts
        as that multiple (a strong partial lights a neighbouring string's filters
        that far from it: the banks' main lobe). `fundamentalShare` is the share
        of the sound's power at noteHz() (needed only for a note far below the
        strings, see farBelowStrings). */
    SingleNoteReading decide (const std::array<overtones::ShownString, numStrings>& shownStrings, const Tuning& tuning, double leakHz = 0,
                              double fundamentalShare = 0) noexcept;
    /** What decide() would say now, leaving the rule as it is: the readings
        between passes look without moving the rule's state, which the passes
        keep (a note would otherwise have many more chances to drop out on one
        weak hop). */
    SingleNoteReading peek (const std::array<overtones::ShownString, numStrings>& shownStrings, const Tuning& tuning, double leakHz = 0,
                            double fundamentalShare = 0) const noexcept;

    /** The note the latest agreeing estimates give (their mean), 0 while there is none. */
    double noteHz() const noexcept;

    /** More than `semitonesBelowLowestString` under the tuning's lowest string:
        shown only when its fundamental sounds (a bass note, not the common
        period of a harmonic chord). */
    static bool farBelowStrings (double hz, const Tuning& tuning) noexcept;

    /** The latest estimate (for the figures and the tests). */
    const PeriodEstimate& latest() const { return history[0]; }

private:
    /** How far apart the latest `agreeingEstimates` lie (infinite while one is missing). */
    double spreadCents() const noexcept;

    std::array<PeriodEstimate, averagedEstimates> history {}; // newest first
    bool shown = false;
};

/** The reading of a note at `hz` against a tuning: nearest note and cents at its
    A4, nearest string in cents and the cents from its target. */
SingleNoteReading readingOf (double hz, double clarity, const Tuning& tuning) noexcept;

} // namespace corvane
