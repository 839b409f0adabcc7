#pragma once

#include "GuitarStrings.h"

#include <array>

namespace corvane
{

/**
    Tells a low string's overtones from the strings they fall on. A pluck of E2
    puts its 3rd and 4th partials next to B3 and E4, A2 its 3rd next to E4: those
    strings' filters then find the partial, not a string.

    Going from the lowest string up, a string that counts is taken as the overtone
    of a lower string that counts when its reading lies within `toleranceCents` of
    n times the lower reading (n = 2 .. 4) and its power is at least `marginRatio`
    (12 dB) below the stronger of the lower string's fundamental and its second
    partial (measured by a probe filter at twice its previous reading: on many
    guitars the partials are as strong as the fundamental). A string found to be
    an overtone explains nothing above it.

    Plain C++, no allocation.
*/
namespace overtones
{
constexpr long double toleranceCents = 12.0L;
constexpr long double marginRatio = 15.848931924611135L; // 12 dB
constexpr int lowestMultiple = 2, highestMultiple = 4;

/** One string's pass, as the rule needs it. */
struct Reading
{
    bool counts = false;                // the string passed its threshold
    long double hz = 0;                 // its reading
    long double power = 0;              // the reading's power
    long double secondPartialPower = 0; // power at twice its previous reading (0: not measured)
};

/** For each string, the index of the lower string whose overtone it is, or -1. */
std::array<int, numStrings> explain (const std::array<Reading, numStrings>& readings) noexcept;

/** A string as the banks show it in a pass, for the single-note rules. */
struct ShownString
{
    long double hz = 0;                        // its reading; 0 when it does not count
    long double gridLowHz = 0, gridHighHz = 0; // the candidates that count for it
};

/** A string shown by the banks belongs to a clear note at `noteHz` when its
    reading lies within `toleranceCents` of a whole multiple (1, 2, 3 ..) of the
    note, or within `leakHz` of one that lies outside the string's grid (never
    more than a semitone): there it is the slope of that partial. */
bool onMultipleOfNote (const ShownString& s, long double noteHz, long double toleranceCents, long double leakHz) noexcept;

/** How close to the partial of a clear note a string's reading must lie to be
    taken for that partial. Tight, because both strings of a pair may be played
    a few cents apart; a string further off whose power stands well under the
    lower string is still marked by explain(). */
constexpr long double notePartialCents = 3.0L;

/** The same for the note's own string, which cannot sound beside the note: a
    reading there on a multiple of a note far below the string (E2's filters
    under E1) is a partial within the single-note rule's multiple tolerance.
    The candidates further than 5 Hz from a target lie up to 1 Hz apart, so a
    partial may read 9 c off. */
constexpr long double ownStringPartialCents = 15.0L;

/** Whether `hz` lies within the tolerance of a multiple 2 .. 4 of `lowerHz`. */
bool nearMultiple (long double hz, long double lowerHz) noexcept;

} // namespace overtones
} // namespace corvane
