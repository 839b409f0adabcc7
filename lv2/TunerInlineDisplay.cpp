/*
 * Passes changed readings from the audio thread to the drawing thread, which paints them into one
 * buffer reused by every render.
 */
#include "TunerInlineDisplay.h"

#include "InlineDisplayPicture.h"

#include <algorithm>

namespace corvane::lv2
{

TunerInlineDisplay::TunerInlineDisplay()
    : pixels ((size_t) largestWidth * (size_t) largestHeight, inlineColours::background)
{}

bool TunerInlineDisplay::publish (const DisplayReadings& readings) noexcept
{
    if (readings == lastPublished)
        return false;
    lastPublished = readings;
    exchange.publish (readings);
    return true;
}

LV2_Inline_Display_Image_Surface* TunerInlineDisplay::render (uint32_t width, uint32_t maxHeight) noexcept
{
    // The minimum is taken unsigned, so a huge request cannot turn negative in the cast.
    const int w = std::clamp ((int) std::min<uint32_t> (width, largestWidth), 1, largestWidth);
    // A width of 1 halves to 0; the lower bound keeps one row.
    const int h = std::clamp (std::min ((int) std::min<uint32_t> (maxHeight, largestHeight), w / 2), 1, largestHeight);
    exchange.read (shown);
    // Rows are packed at w, not largestWidth; surface.stride must match.
    drawInlinePicture (shown, pixels.data(), w, h, w);
    surface.data = reinterpret_cast<unsigned char*> (pixels.data());
    surface.width = w;
    surface.height = h;
    surface.stride = w * (int) sizeof (uint32_t);
    return &surface;
}

} // namespace corvane::lv2
