#pragma once

#include <juce_core/juce_core.h>

namespace corvane
{

/**
    Where the strings' detection thresholds come from, as the settings key
    "globalThresholdForShowing" stores it: a value of 0 or more is a typed
    threshold for every string; the negative values below name the other sources,
    whose per-string thresholds live under "<string>threshold" ("E2threshold" ..).
*/
enum class ThresholdSource
{
    typed,          // one typed value for every string
    autoCalibrated, // measured from the background sound ("Auto Calibr.")
    adaptive,       // worked out pass by pass ("Adaptive")
    latestAdapted   // kept from adaptive mode when it was switched off ("Latest Adapt.")
};

namespace thresholdSettings
{
constexpr const char* globalKey = "globalThresholdForShowing";

/** The stored value of a source other than a typed one (-1, -2, -3). */
constexpr double storedValue (ThresholdSource source)
{
    switch (source)
    {
        case ThresholdSource::autoCalibrated: return -1.0;
        case ThresholdSource::adaptive: return -2.0;
        case ThresholdSource::latestAdapted: return -3.0;
        case ThresholdSource::typed: break;
    }
    return 0.0;
}

/** The source a stored value names; values below -3 or between the named ones
    count as their whole part, and unknown negative values as none (typed 0 is
    not assumed for them: callers keep what they have). */
inline bool sourceOf (double stored, ThresholdSource& source)
{
    if (stored >= 0.0)
    {
        source = ThresholdSource::typed;
        return true;
    }
    switch ((int) stored)
    {
        case -1: source = ThresholdSource::autoCalibrated; return true;
        case -2: source = ThresholdSource::adaptive; return true;
        case -3: source = ThresholdSource::latestAdapted; return true;
        default: return false;
    }
}

/** The largest threshold the threshold field takes (six characters). */
constexpr double maxTypedThreshold = 999999.0;

/** Whether a stored negative value names a source (-1, -2, -3, also when
    fractional: they count as their whole part). */
constexpr bool isSourceCode (double stored)
{
    return stored > -4.0 && stored <= -1.0;
}

/** The per-string key: "E2threshold" for "E2". */
inline juce::String perStringKey (const char* stringName)
{
    return juce::String (stringName) + "threshold";
}
} // namespace thresholdSettings

} // namespace corvane
