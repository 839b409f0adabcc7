#pragma once

// The response figures every band-pass decimation chain must meet, measured at
// the device rate on the whole chain. Shared by the table generator (which
// searches for a design that meets them) and by the tests (which check the
// committed tables against them).
//
// A chain of FIR stages, each keeping every M-th output, turns an input tone at
// f into an analysis-rate tone at f folded into [0, half the analysis rate], with
// the gain of every stage's response at f (each stage's response repeats at its
// own input rate) multiplied together. So one product tells both what passes in
// the band and how far every frequency that folds into the band is kept down.

#include "engine/FirResponse.h"
#include "analysis/ReadableRange.h"
#include "engine/tables/BandPassTables.h"

#include <algorithm>
#include <cmath>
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

/** One stage of a chain as the tools hold it. */
struct Stage
{
    std::vector<double> taps;
    double inputRate;
    int factor;
};

using Chain = std::vector<Stage>;

inline Chain chainOf (const BandPassTable& table)
{
    Chain chain;
    double rate = table.deviceRate;
    for (int i = 0; i < table.numStages; ++i)
    {
        const auto& s = table.stages[i];
        chain.push_back ({ std::vector<double> (s.taps, s.taps + s.length), rate, s.factor });
        rate /= s.factor;
    }
    return chain;
}

inline double outputRate (const Chain& chain)
{
    return chain.back().inputRate / chain.back().factor;
}

/** Gain of the whole chain for an input tone at `hz` (in the band: what passes;
    elsewhere: how strongly it arrives folded). */
inline double chainMagnitudeAt (const Chain& chain, double hz)
{
    double g = 1.0;
    for (auto& s : chain)
        g *= firMagnitudeAt (s.taps.data(), s.taps.size(), s.inputRate, hz);
    return g;
}

/** The top of the strings' band: the highest string the tuner reads, F4, at the
    default reference pitch, plus its grid's reach above the target. */
constexpr double stringsBandTopHz = 349.23 + (double) gridHighestOffsetHz;

/** Every frequency from here up to half the device rate folds, at this analysis
    rate, onto the strings' band or below it (only the first image is this near). */
inline double lowestFoldingHz (double analysisRate)
{
    return analysisRate - stringsBandTopHz;
}

/** How far below the pass band whatever folds into the strings' band stays: far
    under the quietest string the adaptive rule reads (a floor 40 dB under the
    input's strongest component), so no partial above the band can light a string. */
constexpr double foldedAttenuationDb = 90.0;

/** Frequency where the magnitude crosses `level`, searched from `from` towards `to`
    in 0.01 Hz steps; returns `to` when it never crosses. */
inline double findCrossing (const Chain& chain, double level, double from, double to)
{
    const double step = from < to ? 0.01 : -0.01;
    const bool startAbove = chainMagnitudeAt (chain, from) >= level;

    for (double f = from; step > 0 ? f <= to : f >= to; f += step)
        if ((chainMagnitudeAt (chain, f) >= level) != startAbove)
            return f;

    return to;
}

/** Largest magnitude on [from, to], swept in `step` Hz. */
inline double peakOver (const Chain& chain, double from, double to, double step)
{
    double peak = 0.0;
    for (double f = from; f <= to; f += step)
        peak = std::max (peak, chainMagnitudeAt (chain, f));
    return peak;
}

/** Smallest magnitude on [from, to]. */
inline double troughOver (const Chain& chain, double from, double to, double step)
{
    double trough = 1.0e9;
    for (double f = from; f <= to; f += step)
        trough = std::min (trough, chainMagnitudeAt (chain, f));
    return trough;
}

/** The largest gain of anything that folds into the strings' band: swept in
    0.25 Hz steps up to 2.5 kHz (the last stage's narrow side lobes), in 1 Hz steps
    above (the early stages' lobes are hundreds of hertz wide). */
inline double foldedPeak (const Chain& chain, double upTo)
{
    const double from = lowestFoldingHz (outputRate (chain));
    const double fine = std::min (upTo, 2500.0);
    return std::max (peakOver (chain, from, fine, 0.25), fine < upTo ? peakOver (chain, fine, upTo, 1.0) : 0.0);
}

inline double toDb (double gain)
{
    return 20.0 * std::log10 (std::max (gain, 1e-300));
}

/** Every figure of one chain. `fullStopBand` sweeps everything that folds, up to
    half the device rate (slow at high rates); otherwise up to 2.5 kHz. */
inline std::vector<Measurement> measureFigures (const Chain& chain, double rate, bool fullStopBand = true)
{
    const auto mag = [&] (double hz) { return chainMagnitudeAt (chain, hz); };

    std::vector<Measurement> m;
    m.push_back ({ "gain at 0 Hz", mag (0.0), { 0.0, 0.13 } });
    m.push_back ({ "gain at 40 Hz", mag (40.0), { 0.19, 0.37 } });
    m.push_back ({ "gain at 60 Hz", mag (60.0), { 0.62, 0.74 } });
    m.push_back ({ "lowest gain 80..300 Hz", troughOver (chain, 80.0, 300.0, 0.25), { 0.92, 1.11 } });
    m.push_back ({ "highest gain 80..300 Hz", peakOver (chain, 80.0, 300.0, 0.25), { 0.92, 1.11 } });
    m.push_back ({ "gain at 330 Hz", mag (330.0), Range { 0.70, 0.95 } });
    m.push_back ({ "gain at 360 Hz", mag (360.0), { 0.15, 0.27 } });
    m.push_back ({ "0.5 crossing, rising", findCrossing (chain, 0.5, 20.0, 80.0), { 46.7, readable::bandPassHalfGainRisingHighestHz } });
    m.push_back ({ "0.5 crossing, falling", findCrossing (chain, 0.5, 300.0, 370.0), { 340.8, 350.9 } });
    m.push_back ({ "0.7071 crossing, rising", findCrossing (chain, 0.7071, 20.0, 80.0), { 57.9, 64.0 } });
    m.push_back ({ "0.7071 crossing, falling", findCrossing (chain, 0.7071, 300.0, 370.0), { 329.9, 342.6 } });

    const double top = fullStopBand ? rate * 0.5 : std::min (rate * 0.5, 2500.0);
    m.push_back (
        { "highest gain folding into the strings' band (dB)", toDb (foldedPeak (chain, top)), { -HUGE_VAL, -foldedAttenuationDb } });
    return m;
}

} // namespace corvane::bandpass
