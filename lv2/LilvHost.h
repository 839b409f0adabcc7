#pragma once

#include "InlineDisplay.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/log/log.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane::lv2
{

/**
    The smallest LV2 host, for the tests and the benchmark: loads one bundle with
    lilv, as a host does, and offers the features the tuner may use (URID map and
    unmap, a log that keeps what the plug-in wrote, and the inline display's
    request for a redraw, counted).
*/
class LilvHost
{
public:
    LilvHost (const std::string& bundleDir, const std::string& pluginUri)
        : world (lilv_world_new(), lilv_world_free)
    {
        LilvNode* bundle = lilv_new_file_uri (world.get(), nullptr, (bundleDir + "/").c_str());
        lilv_world_load_bundle (world.get(), bundle);
        lilv_node_free (bundle);
        lilv_world_load_specifications (world.get());

        LilvNode* uri = lilv_new_uri (world.get(), pluginUri.c_str());
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world.get()), uri);
        lilv_node_free (uri);
        if (plugin == nullptr)
            throw std::runtime_error ("no plug-in " + pluginUri + " in " + bundleDir);

        map.handle = this;
        map.map = [] (LV2_URID_Map_Handle h, const char* u) { return static_cast<LilvHost*> (h)->urid (u); };
        unmap.handle = this;
        unmap.unmap = [] (LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<LilvHost*> (h)->uriOf (id); };
        log.handle = this;
        log.printf = logPrintf;
        log.vprintf = [] (LV2_Log_Handle h, LV2_URID type, const char* fmt, va_list args) {
            return static_cast<LilvHost*> (h)->logv (type, fmt, args);
        };
        queueDraw.handle = this;
        queueDraw.queue_draw = [] (LV2_Inline_Display_Handle h) { ++static_cast<LilvHost*> (h)->drawRequests; };
    }

    LilvWorld* getWorld() const { return world.get(); }
    const LilvPlugin* getPlugin() const { return plugin; }

    /** The features a host passes at instantiation. */
    const LV2_Feature* const* features() { return featureList; }

    LV2_URID_Map map {};
    LV2_URID_Unmap unmap {};
    LV2_Log_Log log {};
    LV2_Inline_Display queueDraw {};
    /** How often an instance asked for its inline display to be drawn again. */
    int drawRequests = 0;
    /** Everything the plug-in logged, one entry per call, prefixed by the message type. */
    std::vector<std::string> logged;

    /** The index of a port, found by its symbol as a script would. */
    uint32_t portIndex (const char* symbol) const
    {
        LilvNode* s = lilv_new_string (world.get(), symbol);
        const LilvPort* port = lilv_plugin_get_port_by_symbol (plugin, s);
        lilv_node_free (s);
        if (port == nullptr)
            throw std::runtime_error (std::string ("no port ") + symbol);
        return lilv_port_get_index (plugin, port);
    }

private:
    LV2_URID urid (const char* uri)
    {
        auto [it, added] = urids.emplace (uri, (LV2_URID) urids.size() + 1);
        if (added)
            uris.push_back (uri);
        return it->second;
    }

    const char* uriOf (LV2_URID id) const { return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr; }

    static int logPrintf (LV2_Log_Handle h, LV2_URID type, const char* fmt, ...)
    {
        va_list args;
        va_start (args, fmt);
        const int n = static_cast<LilvHost*> (h)->logv (type, fmt, args);
        va_end (args);
        return n;
    }

    int logv (LV2_URID type, const char* fmt, va_list args)
    {
        char text[1024];
        const int n = std::vsnprintf (text, sizeof (text), fmt, args);
        const char* typeUri = uriOf (type);
        logged.push_back (std::string (typeUri != nullptr ? typeUri : "?") + " " + text);
        return n;
    }

    std::unique_ptr<LilvWorld, void (*) (LilvWorld*)> world;
    const LilvPlugin* plugin = nullptr;
    std::map<std::string, LV2_URID> urids;
    std::vector<std::string> uris;

    LV2_Feature mapFeature { LV2_URID__map, &map };
    LV2_Feature unmapFeature { LV2_URID__unmap, &unmap };
    LV2_Feature logFeature { LV2_LOG__log, &log };
    LV2_Feature queueDrawFeature { LV2_INLINEDISPLAY__queue_draw, &queueDraw };
    const LV2_Feature* featureList[5] = { &mapFeature, &unmapFeature, &logFeature, &queueDrawFeature, nullptr };
};

/**
    One instance of the plug-in in a LilvHost: every control port connected to a
    value of its own (set to the port's default), the audio ports connected anew for
    each block, as hosts with changing buffers do.
*/
class HostedInstance
{
public:
    HostedInstance (LilvHost& h, double sampleRate)
        : host (h),
          instance (lilv_plugin_instantiate (h.getPlugin(), sampleRate, h.features()))
    {
        if (instance == nullptr)
            throw std::runtime_error ("the plug-in could not be instantiated");
        const uint32_t n = lilv_plugin_get_num_ports (h.getPlugin());
        controls.assign (n, 0.0f);
        std::vector<float> defaults (n, 0.0f);
        lilv_plugin_get_port_ranges_float (h.getPlugin(), nullptr, nullptr, defaults.data());
        for (uint32_t i = 0; i < n; ++i)
            controls[i] = std::isnan (defaults[i]) ? 0.0f : defaults[i];
        audioIn = h.portIndex ("in");
        audioOut = h.portIndex ("out");
        for (uint32_t i = 0; i < n; ++i)
            if (i != audioIn && i != audioOut)
                lilv_instance_connect_port (instance, i, &controls[i]);
        lilv_instance_activate (instance);
    }

    ~HostedInstance()
    {
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }

    HostedInstance (const HostedInstance&) = delete;
    HostedInstance& operator= (const HostedInstance&) = delete;

    void run (const float* in, float* out, uint32_t numSamples)
    {
        lilv_instance_connect_port (instance, audioIn, const_cast<float*> (in));
        lilv_instance_connect_port (instance, audioOut, out);
        lilv_instance_run (instance, numSamples);
    }

    float& control (const char* symbol) { return controls[host.portIndex (symbol)]; }

    /** What a host does to start the instance over (e.g. after a transport jump). */
    void restart()
    {
        lilv_instance_deactivate (instance);
        lilv_instance_activate (instance);
    }

    LilvInstance* get() const { return instance; }

    /** The host's side of state: control values by port symbol. */
    static const void* portValue (const char* symbol, void* self, uint32_t* size, uint32_t* type)
    {
        auto* me = static_cast<HostedInstance*> (self);
        *size = sizeof (float);
        *type = me->host.map.map (me->host.map.handle, LV2_ATOM__Float);
        return &me->controls[me->host.portIndex (symbol)];
    }

    static void setPortValue (const char* symbol, void* self, const void* value, uint32_t size, uint32_t type)
    {
        auto* me = static_cast<HostedInstance*> (self);
        if (size == sizeof (float) && type == me->host.map.map (me->host.map.handle, LV2_ATOM__Float))
            me->controls[me->host.portIndex (symbol)] = *static_cast<const float*> (value);
    }

private:
    LilvHost& host;
    LilvInstance* instance;
    std::vector<float> controls;
    uint32_t audioIn = 0, audioOut = 0;
};

} // namespace corvane::lv2
