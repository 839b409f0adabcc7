#pragma once

#include "analysis/Tuning.h"

#include <juce_core/juce_core.h>

namespace corvane
{

/** How off-tune values are shown: in hertz (the picture as it always was), in
    cents, or as a strobe (stripes that drift with the cents). */
enum class OffTuneUnit
{
    hz,
    cents,
    strobe
};

/** Everything the "TUNING" settings section holds. */
struct TuningSettings
{
    Tuning tuning;
    OffTuneUnit unit = OffTuneUnit::hz;
    double inTuneCents = 2.0; // readings are drawn in the in-tune colour within ± this, in either unit

    static constexpr double lowestInTuneCents = 0.5;
    static constexpr double highestInTuneCents = 25.0;

    /** Reads the section. A missing, bad or unknown value gives that key's
        default and is written back as it; the other keys keep their values. A
        tuning the tuner cannot read (a capo too high for it, a custom note out of
        range) starts without the capo, or else in standard tuning. */
    static TuningSettings read (juce::XmlElement& section);

    /** Writes every key (the caller saves the file). */
    void write (juce::XmlElement& section) const;
};

} // namespace corvane
