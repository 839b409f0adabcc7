// The LV2 entry points around TunerPlugin: the only symbol the library exports is
// lv2_descriptor (see exports.map), so several copies or versions of the tuner and
// other plug-ins built from similar code never mix in one host process.

#include "TunerPlugin.h"

#include <lv2/core/lv2.h>
#include <lv2/log/log.h>
#include <lv2/log/logger.h>
#include <lv2/urid/urid.h>

#include <cstring>
#include <new>

namespace
{
using corvane::lv2::TunerPlugin;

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
    LV2_Log_Logger logger {};
    lv2_log_logger_init (&logger, static_cast<LV2_URID_Map*> (const_cast<void*> (findFeature (features, LV2_URID__map))),
                         static_cast<LV2_Log_Log*> (const_cast<void*> (findFeature (features, LV2_LOG__log))));
    lv2_log_error (&logger,
                   "Corvane: the host runs at %g Hz, a sample rate the tuner does not support "
                   "(it works at 8000, 16000, 44100, 48000, 88200 or 96000 Hz). "
                   "The audio passes through, but no string is read.\n",
                   rate);
}

LV2_Handle instantiate (const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features)
{
    try
    {
        auto* plugin = new TunerPlugin (rate);
        if (! plugin->isRateSupported())
            reportUnsupportedRate (features, rate);
        return plugin;
    }
    catch (const std::bad_alloc&)
    {
        return nullptr; // the host reports that the plug-in could not be created
    }
}

TunerPlugin& plugin (LV2_Handle h)
{
    return *static_cast<TunerPlugin*> (h);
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
    plugin (h).run (numSamples);
}

void deactivate (LV2_Handle) {}

void cleanup (LV2_Handle h)
{
    delete static_cast<TunerPlugin*> (h);
}

const void* extensionData (const char*)
{
    return nullptr;
}

const LV2_Descriptor descriptor = { corvane::lv2::pluginUri, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData };
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}
