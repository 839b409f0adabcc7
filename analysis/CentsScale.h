#pragma once

#include <algorithm>
#include <cmath>

namespace corvane
{

/**
    Where an off-tune value in cents lies on the picture's cents scale: evenly
    and finely spaced near the target, where a player tunes the last few cents,
    and compressed towards the ends, so a string far off still shows on which
    side and roughly how far. Readings beyond the ends stay at the ends.

    Piecewise linear: `finePixelsPerCent` within ± fineCents, then the rest of
    the half width for the cents up to ± shownCents.
*/
struct CentsScale
{
    static constexpr double fineCents = 10.0;
    static constexpr double shownCents = 50.0;
    static constexpr double finePixelsPerCent = 15.0;

    double halfWidth = 300.0; // pixels from the target to either end (± shownCents)

    /** Pixels per cent between fineCents and shownCents. */
    double coarsePixelsPerCent() const { return (halfWidth - fineCents * finePixelsPerCent) / (shownCents - fineCents); }

    /** Pixels from the target (negative: the flat side, left). */
    double offset (double cents) const
    {
        const double size = std::min (std::fabs (cents), shownCents);
        const double pixels =
            size <= fineCents ? size * finePixelsPerCent : fineCents * finePixelsPerCent + (size - fineCents) * coarsePixelsPerCent();
        return std::copysign (pixels, cents);
    }
};

} // namespace corvane

namespace corvane
{

/** The cents view's places in the tuner picture (TunerPictureSize): a header
    with the scale's figures, then one row per string (string 0, the lowest, at
    the top) with its name, its cents scale and its cents beside it. */
struct CentsViewLayout
{
    static constexpr int headerHeight = 20;
    static constexpr int rowHeight = 30;
    static constexpr int nameLeft = 6;
    static constexpr float scaleCentreX = 360.0f;
    static constexpr int numberLeft = 664, numberRight = 738, signRight = 766;
    static constexpr CentsScale scale { 300.0 };

    static constexpr int rowTop (int string) { return headerHeight + string * rowHeight; }
    /** The column of a reading in a row. */
    static float markX (double cents) { return scaleCentreX + (float) scale.offset (cents); }
};

} // namespace corvane
