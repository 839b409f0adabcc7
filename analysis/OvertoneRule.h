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

/** Whether `hz` lies within the tolerance of a multiple 2 .. 4 of `lowerHz`. */
bool nearMultiple (long double hz, long double lowerHz) noexcept;

} // namespace overtones
} // namespace corvane
