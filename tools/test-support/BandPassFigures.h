#pragma once

// The response figures every band-pass table must meet, measured at the device
// rate. Shared by the table generator (which searches for a design that meets
// them) and by the tests (which check the committed tables against them).

#include "engine/FirResponse.h"
#include "engine/ReadableRange.h"

#include <algorithm>
#include <string>
#include <vector>

namespace corvane::bandpass
{

struct Range
{
    double lo, hi;
    bool contains (double v) const { return v >= lo && v <= hi; }
};

struct Measurement
{
    std::string name;
    double value;
    Range allowed;
    bool ok() const { return allowed.contains (value); }
};

/** Frequency where the magnitude crosses `level`, searched from `from` towards `to`
    in 0.01 Hz steps; returns `to` when it never crosses. */
inline double findCrossing (const std::vector<double>& taps, double rate, double level, double from, double to)
{
    const double step = from < to ? 0.01 : -0.01;
    const bool startAbove = firMagnitudeAt (taps.data(), taps.size(), rate, from) >= level;

    for (double f = from; step > 0 ? f <= to : f >= to; f += step)
        if ((firMagnitudeAt (taps.data(), taps.size(), rate, f) >= level) != startAbove)
            return f;

    return to;
}

/** Largest magnitude on [from, to], swept in `step` Hz. */
inline double peakOver (const std::vector<double>& taps, double rate, double from, double to, double step)
{
    double peak = 0.0;
    for (double f = from; f <= to; f += step)
        peak = std::max (peak, firMagnitudeAt (taps.data(), taps.size(), rate, f));
    return peak;
}

/** Smallest magnitude on [from, to]. */
inline double troughOver (const std::vector<double>& taps, double rate, double from, double to, double step)
{
    double trough = 1.0e9;
    for (double f = from; f <= to; f += step)
        trough = std::min (trough, firMagnitudeAt (taps.data(), taps.size(), rate, f));
    return trough;
}

/** Every figure of one table. `fullStopBand` sweeps the whole band from 500 Hz to
    half the device rate (slow at high rates); otherwise up to 2 kHz. */
inline std::vector<Measurement> measureFigures (const std::vector<double>& taps, double rate, bool fullStopBand = true)
{
    const auto mag = [&] (double hz) { return firMagnitudeAt (taps.data(), taps.size(), rate, hz); };
    const bool highRate = rate > 50000.0;

    std::vector<Measurement> m;
    m.push_back ({ "gain at 0 Hz", mag (0.0), { 0.08, 0.13 } });
    m.push_back ({ "gain at 40 Hz", mag (40.0), { 0.19, 0.37 } });
    m.push_back ({ "gain at 60 Hz", mag (60.0), { 0.62, 0.74 } });
    m.push_back ({ "lowest gain 80..300 Hz", troughOver (taps, rate, 80.0, 300.0, 0.25), { 0.92, 1.11 } });
    m.push_back ({ "highest gain 80..300 Hz", peakOver (taps, rate, 80.0, 300.0, 0.25), { 0.92, 1.11 } });
    m.push_back ({ "gain at 330 Hz", mag (330.0), highRate ? Range { 0.70, 0.71 } : Range { 0.86, 0.95 } });
    m.push_back ({ "gain at 360 Hz", mag (360.0), { 0.15, 0.27 } });
    m.push_back (
        { "0.5 crossing, rising", findCrossing (taps, rate, 0.5, 20.0, 80.0), { 46.7, readable::bandPassHalfGainRisingHighestHz } });
    m.push_back ({ "0.5 crossing, falling", findCrossing (taps, rate, 0.5, 300.0, 370.0), { 340.8, 350.9 } });
    m.push_back ({ "0.7071 crossing, rising", findCrossing (taps, rate, 0.7071, 20.0, 80.0), { 57.9, 64.0 } });
    m.push_back ({ "0.7071 crossing, falling", findCrossing (taps, rate, 0.7071, 300.0, 370.0), { 329.9, 342.6 } });
    m.push_back ({ "first stop-band peak 375..450 Hz", peakOver (taps, rate, 375.0, 450.0, 0.25), { 0.07, 0.11 } });

    const double stopTop = fullStopBand ? rate * 0.5 : std::min (rate * 0.5, 2000.0);
    m.push_back ({ "highest gain above 500 Hz", peakOver (taps, rate, 500.0, stopTop, 1.0), { 0.0, 0.043 } });
    return m;
}

} // namespace corvane::bandpass
