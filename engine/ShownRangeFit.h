#pragma once

#include "analysis/FrequencyScale.h"
#include "analysis/Tuning.h"

namespace corvane
{

/** Sets the scale's range (and its bins and pixels) to what the picture shows for
    a tuning: the user's range, widened only where a string's grid reaches beyond
    the default range, and no higher than half the analysis rate (when known,
    above 0). TunerAnalysis keeps its scale by it; the plug-in's window, which has
    no analysis of its own, fits its scale to the tuning inputs by it too. */
void fitShownRange (FrequencyScale& scale, const Tuning& tuning, int userLowestHz, int userHighestHz, double analysisRate);

} // namespace corvane
