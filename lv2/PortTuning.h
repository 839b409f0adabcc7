#pragma once

#include "TunerPorts.h"
#include "analysis/ReadableRange.h"

#include <cmath>

namespace corvane::lv2
{

/** What the `tuning`, `a4` and `capo` inputs ask for, rounded to their steps: a
    preset, A4 in tenths of a hertz, the capo fret. */
struct TuningRequest
{
    int preset = 0;
    int a4Tenths = (int) std::lround (defaultA4Hz * 10);
    int capo = 0;

    /** From the inputs' values, each held within its port's range (declaredControl). */
    static TuningRequest fromControls (float tuning, float a4, float capo) noexcept
    {
        return { (int) std::lround (declaredControl (tuningPort, tuning)), (int) std::lround (declaredControl (a4Port, a4) * 10.0f),
                 (int) std::lround (declaredControl (capoPort, capo)) };
    }

    bool operator== (const TuningRequest& o) const { return preset == o.preset && a4Tenths == o.a4Tenths && capo == o.capo; }
    bool operator!= (const TuningRequest& o) const { return ! (*this == o); }

    /** Writes the tuning asked for into `tuning`, in place: the preset names and
        note labels fit in a string's own storage, so the plug-in does this inside
        run() without allocating. A capo goes as far as the strings stay readable;
        false when the tuning and A4 cannot be read at all (the plug-in and its
        window then keep the last readable tuning). */
    bool writeInto (Tuning& tuning) const noexcept
    {
        const auto& p = tuningPresets()[(size_t) preset];
        tuning.name = p.name;
        tuning.notes = p.notes;
        tuning.flats = p.flats;
        tuning.a4Hz = a4Tenths / 10.0;
        tuning.capo = std::min (capo, readable::highestReadableCapo (tuning));
        return tuning.capo >= 0;
    }
};

} // namespace corvane::lv2
