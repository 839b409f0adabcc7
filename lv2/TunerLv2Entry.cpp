// The LV2 entry points around TunerPlugin: the only symbol the library exports is
// lv2_descriptor (see exports.map), so several copies or versions of the tuner and
// other plug-ins built from similar code never mix in one host process.

#include "TunerInlineDisplay.h"
#include "TunerPlugin.h"
#include "engine/SampleRates.h"

#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/log/logger.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <new>
#include <string>

namespace
{
using corvane::lv2::TunerInlineDisplay;
using corvane::lv2::TunerPlugin;

/** One instance: the tuner, its picture for the host's mixer strip, and the
    host's request for a redraw when it offers one. */
struct Instance
{
    Instance (double rate, const LV2_Inline_Display* drawRequest)
        : tuner (rate),
          queueDraw (drawRequest)
    {}

    TunerPlugin tuner;
    TunerInlineDisplay display;
    const LV2_Inline_Display* queueDraw;
};

const void* findFeature (const LV2_Feature* const* features, const char* uri)
{
    for (auto f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, uri) == 0)
            return (*f)->data;
    return nullptr;
}

void reportUnsupportedRate (const LV2_Feature* const* features, double rate)
{
    // Through the host's log when it offers one; lv2_log_error falls back to stderr.
    // The rate in full (a %g would round 47999.4 to "47999.4" but 47999.99 to
    // "48000", which reads like a supported rate refused).
    LV2_Log_Logger logger {};
    lv2_log_logger_init (&logger, static_cast<LV2_URID_Map*> (const_cast<void*> (findFeature (features, LV2_URID__map))),
                         static_cast<LV2_Log_Log*> (const_cast<void*> (findFeature (features, LV2_LOG__log))));
    std::string supported;
    for (const int r : corvane::supportedDeviceRates)
        supported += (supported.empty() ? "" : ", ") + std::to_string (r);
    lv2_log_error (&logger,
                   "Corvane: the host's sample rate, %.10g Hz, is none the tuner reads at (%s Hz, each within %g%%). "
                   "The audio passes through, but no string is read.\n",
                   rate, supported.c_str(), corvane::rateTolerance * 100.0);
}

LV2_Handle instantiate (const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features)
{
    try
    {
        auto* instance =
            new Instance (rate, static_cast<const LV2_Inline_Display*> (findFeature (features, LV2_INLINEDISPLAY__queue_draw)));
        if (! instance->tuner.isRateSupported())
            reportUnsupportedRate (features, rate);
        return instance;
    }
    catch (const std::bad_alloc&)
    {
        return nullptr; // the host reports that the plug-in could not be created
    }
}

Instance& instance (LV2_Handle h)
{
    return *static_cast<Instance*> (h);
}

TunerPlugin& plugin (LV2_Handle h)
{
    return instance (h).tuner;
}

void connectPort (LV2_Handle h, uint32_t port, void* data)
{
    plugin (h).connectPort (port, data);
}

void activate (LV2_Handle h)
{
    plugin (h).activate();
}

void run (LV2_Handle h, uint32_t numSamples)
{
    auto& i = instance (h);
    i.tuner.run (numSamples);
    // The host's queue_draw is real-time safe; asked only when the picture changes.
    if (i.display.publish (i.tuner.displayReadings()) && i.queueDraw != nullptr)
        i.queueDraw->queue_draw (i.queueDraw->handle);
}

void deactivate (LV2_Handle) {}

void cleanup (LV2_Handle h)
{
    delete static_cast<Instance*> (h);
}

LV2_Inline_Display_Image_Surface* render (LV2_Handle h, uint32_t width, uint32_t maxHeight)
{
    return instance (h).display.render (width, maxHeight);
}

const void* extensionData (const char* uri)
{
    static const LV2_Inline_Display_Interface inlineDisplay { render };
    return std::strcmp (uri, LV2_INLINEDISPLAY__interface) == 0 ? &inlineDisplay : nullptr;
}

const LV2_Descriptor descriptor = { corvane::lv2::pluginUri, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData };
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}
