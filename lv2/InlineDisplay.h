#pragma once

// The inline-display extension (http://harrisonconsoles.com/lv2/inlinedisplay),
// through which a host draws a small picture of the plug-in in its mixer strip.
// Debian's lv2-dev does not ship its header, so the few definitions it documents
// are written out here, with the same names and layout: a host and the plug-in
// meet only through the URIs and these two C structs.
//
// The host calls `render` from a non-real-time thread (its GUI), asking for a
// picture `w` pixels wide and at most `max_h` high; the plug-in returns its own
// image (ARGB32, premultiplied alpha, native byte order, as Cairo keeps it),
// valid until the next call or the instance's end. The plug-in may ask for a
// redraw from run() through the host's `queue_draw` feature, which is real-time safe.

#include <lv2/core/lv2.h>

#include <cstdint>

#define LV2_INLINEDISPLAY_URI "http://harrisonconsoles.com/lv2/inlinedisplay"
#define LV2_INLINEDISPLAY_PREFIX LV2_INLINEDISPLAY_URI "#"
#define LV2_INLINEDISPLAY__interface LV2_INLINEDISPLAY_PREFIX "interface"
#define LV2_INLINEDISPLAY__queue_draw LV2_INLINEDISPLAY_PREFIX "queue_draw"

extern "C"
{
    typedef void* LV2_Inline_Display_Handle;

    /** The picture the plug-in returns: `stride` bytes per row. */
    typedef struct
    {
        unsigned char* data;
        int width;
        int height;
        int stride;
    } LV2_Inline_Display_Image_Surface;

    /** Extension data of the plug-in (`LV2_INLINEDISPLAY__interface`). */
    typedef struct
    {
        LV2_Inline_Display_Image_Surface* (*render) (LV2_Handle instance, uint32_t w, uint32_t max_h);
    } LV2_Inline_Display_Interface;

    /** The host's feature (`LV2_INLINEDISPLAY__queue_draw`). */
    typedef struct
    {
        LV2_Inline_Display_Handle handle;
        void (*queue_draw) (LV2_Inline_Display_Handle handle);
    } LV2_Inline_Display;
}
