#include "ShownRangeFit.h"

#include "analysis/CandidateGrids.h"

#include <algorithm>
#include <cmath>

namespace corvane
{

void fitShownRange (FrequencyScale& scale, const Tuning& tuning, int userLowestHz, int userHighestHz, double analysisRate)
{
    // Only grids beyond the default range widen the picture: a range the user
    // narrowed on purpose stays as it is for every tuning whose grids lie within
    // the default one (standard tuning among them).
    const FrequencyScale defaults;
    int low = userLowestHz, high = userHighestHz;
    for (int s = 0; s < numStrings; ++s)
    {
        const auto target = tuning.targetHz (s);
        const int gridLow = (int) std::floor (target + gridLowestOffsetHz);
        const int gridHigh = (int) std::ceil (target + gridHighestOffsetHz);
        if (gridLow < defaults.lowestShownHz)
            low = std::min (low, gridLow);
        if (gridHigh > defaults.highestShownHz)
            high = std::max (high, gridHigh);
    }
    if (analysisRate > 0)
        high = std::min (high, (int) (analysisRate * 0.5));

    scale.lowestShownHz = std::max (1, low);
    scale.highestShownHz = high;
    scale.updateShownBins();
    scale.updatePixelsPerHz();
}

} // namespace corvane
