#pragma once

#include "DisplayReadings.h"

#include <algorithm>
#include <cstdint>

namespace corvane::lv2
{

/** The colours of the small picture, as 0xAARRGGBB (opaque, so premultiplied
    alpha changes nothing). A reading's colour follows its cents as in the
    program's picture: green within the in-tune tolerance, then orange shading to
    red at 50 cents. */
namespace inlineColours
{
constexpr uint32_t background = 0xff1c1c1c;
constexpr uint32_t track = 0xff3a3a3a;   // a row's scale
constexpr uint32_t centre = 0xffb0b0b0;  // the target's mark
constexpr uint32_t tick = 0xff707070;    // ±10 cents
constexpr uint32_t label = 0xff9a9a9a;   // a silent string's name
constexpr uint32_t inTune = 0xff008000;  // the program's in-tune green
constexpr uint32_t offTune = 0xfff08200; // orange, just beyond the tolerance
constexpr uint32_t fullRed = 0xffff0000; // at fullRedCents and beyond
constexpr double inTuneCents = 2.0;      // the program's default tolerance
constexpr double fullRedCents = 50.0;
} // namespace inlineColours

uint32_t inlineReadingColour (double cents) noexcept;

/**
    Where things lie in the picture of a given size: the cents scale (shared by
    the single note and every string's row) and the rows. The scale is evenly
    spaced within ±10 cents, which take half of each side, and compressed out to
    ±50 cents at its ends, as the program's cents view is.
*/
struct InlineLayout
{
    int width = 0, height = 0;
    int scaleLeft = 0, scaleRight = 0; // the scale's ends (±50 cents), inclusive
    int labelWidth = 0;                // the strings' names, left of the scale (0: none or no room)
    int glyphScale = 1;                // pixels per dot of the strings' names

    /** `withLabels`: the strings' rows, with their names where they fit; the
        single note's scale spans the whole width. */
    InlineLayout (int width, int height, bool withLabels) noexcept;

    int centreX() const noexcept { return (scaleLeft + scaleRight) / 2; }
    /** The column of a reading `cents` off its target; beyond ±50 cents at the ends. */
    int xFor (double cents) const noexcept;

    /** String `s`'s row (string 0, the lowest, at the top), top inclusive, bottom exclusive. */
    int rowTop (int s) const noexcept { return s * height / numStrings; }
    int rowBottom (int s) const noexcept { return (s + 1) * height / numStrings; }

    /** The single note: its name above, its scale below. */
    int noteScaleTop() const noexcept { return height * 5 / 8; }
    int noteScaleBottom() const noexcept { return height - std::max (1, height / 16); }
    int noteNameTop() const noexcept { return std::max (1, height / 16); }
    int noteNameBottom() const noexcept { return noteScaleTop() - std::max (1, height / 16); }
};

/**
    Draws the inline display's picture into `pixels` (`stride` pixels per row):
    one clear note as its name and a needle on the cents scale, else a row per
    string with its name and, while it sounds, a needle at its cents. Plain
    arithmetic into the caller's buffer: no allocation, no lock, no JUCE.
*/
void drawInlinePicture (const DisplayReadings& readings, uint32_t* pixels, int width, int height, int stride) noexcept;

} // namespace corvane::lv2
