#pragma once

#include "GuitarStrings.h"
#include "Tuning.h"

#include <array>

namespace corvane
{

constexpr int candidatesPerString = 126;

/** Index of the target frequency itself within each grid. */
constexpr int targetCandidateIndex = 63;

/** How far a grid reaches either side of its target, and the half-width of its
    0.1 Hz part. */
constexpr long double gridLowestOffsetHz = -13.0L;
constexpr long double gridHighestOffsetHz = 12.0L;
constexpr long double fineGridHalfWidthHz = 5.0L;

/**
    The offsets of a string's candidate frequencies from its target, the same for
    every string and tuning: from -13 Hz to +12 Hz, 1 Hz steps at the far ends,
    then 0.5 Hz, and 0.1 Hz from -4.9 Hz to +5.0 Hz. Each value is the long double
    nearest to the decimal value; a candidate is target + offset.
*/
const std::array<long double, candidatesPerString>& candidateOffsets();

/** The candidates of a string's grid that count for it (indices, both included). */
struct CountedCandidates
{
    int first = 0;
    int last = candidatesPerString - 1;
    /** The grid is cut there by a neighbour's target, not by its own end. */
    bool cutBelow() const { return first > 0; }
    bool cutAbove() const { return last < candidatesPerString - 1; }
};

/** The candidates of string s that lie no nearer to another string's target than
    to its own: a tone on a neighbour a whole tone away then never lights the
    string through the part of its grid that reaches over. The part that counts is
    one stretch, since targets divide the frequency axis into neighbourhoods. */
CountedCandidates countedCandidates (const StringTargets& targets, int s);

} // namespace corvane
