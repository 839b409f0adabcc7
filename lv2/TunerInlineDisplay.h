#pragma once

#include "DisplayReadings.h"
#include "InlineDisplay.h"

#include <vector>

namespace corvane::lv2
{

/**
    The plug-in's picture in a host's mixer strip (the inline-display extension):
    run() publishes the readings of each block, render() draws the latest into a
    buffer of the plug-in's own.

    The buffer is made at instantiation for the largest picture drawn
    (largestWidth x largestHeight); a host that asks for more gets that, which it
    centres. render() then allocates nothing, takes no lock and never waits on
    run(): the readings come through a DisplayExchange, and the buffer is touched
    by render() alone (one host thread calls it).
*/
class TunerInlineDisplay
{
public:
    static constexpr int largestWidth = 512, largestHeight = 256;

    TunerInlineDisplay();

    /** Audio thread. Returns whether the readings differ from the last ones
        published, i.e. whether the picture should be drawn again. */
    bool publish (const DisplayReadings& readings) noexcept;

    /** The host's drawing thread: a picture `width` wide (at most largestWidth)
        and half as high, at most `maxHeight`. */
    LV2_Inline_Display_Image_Surface* render (uint32_t width, uint32_t maxHeight) noexcept;

private:
    DisplayExchange exchange;
    DisplayReadings lastPublished; // the audio thread's own
    DisplayReadings shown;         // the drawing thread's own: kept when a read loses to the writer
    std::vector<uint32_t> pixels;
    LV2_Inline_Display_Image_Surface surface {};
};

} // namespace corvane::lv2
