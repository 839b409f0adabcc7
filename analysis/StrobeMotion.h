#pragma once

#include <algorithm>
#include <cmath>

namespace corvane
{

/**
    The drift of a strobe's stripes: a reading `cents` off its target moves them
    one stripe a second per cent, right when sharp and left when flat, so a
    string 0.3 cents off crosses a stripe in three seconds and one in tune stands
    still. Within standStillCents the stripes do not move at all: the readings'
    own noise is not shown as motion.

    The phase is where the stripes stand, in stripes (0 .. 1); it is advanced by
    the time between two pictures, so the speed does not depend on how often
    the picture is drawn.
*/
struct StrobeMotion
{
    static constexpr double stripesPerSecondPerCent = 1.0;
    static constexpr double standStillCents = 0.1;
    /** A longer gap between two pictures (a hidden window) moves the stripes as
        far as this, not as far as the whole gap. */
    static constexpr double longestStepSeconds = 0.25;

    double phase = 0;

    void advance (double cents, double seconds)
    {
        if (! (std::fabs (cents) >= standStillCents) || ! (seconds > 0))
            return;
        phase += cents * stripesPerSecondPerCent * std::min (seconds, longestStepSeconds);
        phase -= std::floor (phase);
    }
};

} // namespace corvane
