#pragma once

#include "analysis/CandidateGrids.h"
#include "analysis/Tuning.h"

#include <string>

namespace corvane
{

/**
    The targets the signal path can read, derived from the band-pass figures
    (tools/test-support/BandPassFigures.h holds every band-pass table to them) and the
    candidate grid's width:

    - low: the grid's 0.1 Hz part (target - 5 Hz and up) lies where every
      band-pass passes at least half its gain, i.e. above the highest allowed
      rising 0.5 crossing: 55.0 + 5.0 = 60.0 Hz (B1, 61.7 Hz, is the lowest note);
    - high: the whole grid (up to target + 12 Hz) lies below half the lowest
      analysis rate, 375 Hz: 375 - 12 = 363 Hz (F4, 349.2 Hz, is the highest note).
*/
namespace readable
{
/** The band-pass's rising 0.5 crossing lies at or below this at every rate. */
constexpr double bandPassHalfGainRisingHighestHz = 55.0;
/** The lowest analysis rate of any supported device rate (48 and 96 kHz). */
constexpr double lowestAnalysisRate = 750.0;

constexpr double lowestTargetHz = bandPassHalfGainRisingHighestHz + (double) fineGridHalfWidthHz;
constexpr double highestTargetHz = lowestAnalysisRate * 0.5 - (double) gridHighestOffsetHz;

/** Every target of the tuning lies within the range. Allocates nothing (the LV2
    plug-in asks inside its audio callback). */
bool isReadable (const Tuning& tuning) noexcept;

/** The first string whose target lies outside the range, or -1 when there is none. */
int firstUnreadableString (const Tuning& tuning) noexcept;

/** Empty when the tuning can be read; else the message that says why not, e.g.
    "E4 with a capo at fret 2 (F#4, 370.0 Hz) is above the highest note the tuner
    can read (F4, 349.2 Hz)". */
std::string whyUnreadable (const Tuning& tuning);

/** The highest capo fret (0..7) that keeps every string readable; -1 when the
    tuning cannot be read even without a capo. Allocates nothing. */
int highestReadableCapo (const Tuning& tuning) noexcept;
} // namespace readable

} // namespace corvane
