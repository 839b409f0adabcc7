#pragma once

#include "GuitarStrings.h"

#include <array>
#include <vector>

namespace corvane
{

constexpr int candidatesPerString = 126;

/** Index of the nominal frequency within each grid. */
constexpr int nominalCandidateIndex = 63;

/**
    The candidate frequencies of each string, from nominal - 13 Hz to nominal + 12 Hz:
    1 Hz steps at the far ends, then 0.5 Hz, and 0.1 Hz from nominal - 4.9 Hz to
    nominal + 5.0 Hz. Each value is the long double nearest to the decimal value.
*/
const std::vector<std::vector<long double>>& candidateGrids();

} // namespace corvane
