#pragma once

#include "tables/HumFilterTables.h"
#include "analysis/Tuning.h"

#include <string>

namespace corvane
{

/** How far the hum notch takes a string's fundamental down before the user is
    told: 3 dB. */
constexpr double humNotchWarningDb = 3.0;

/** The notch's gain in dB (negative: weaker) at `hz`, at the analysis rate. */
double humNotchGainDb (const HumFilterCoefficients& notch, double analysisRate, double hz);

/** Empty when the notch leaves every string within humNotchWarningDb; else one
    sentence naming the strings it weakens, e.g. "The 60 Hz hum filter weakens D2
    by 4.1 dB: that string may show less often." */
std::string humNotchWarningFor (const Tuning& tuning, const HumFilterCoefficients& notch, double analysisRate, int mainsHz);

} // namespace corvane
