#pragma once

#include "FftFactory.h"

#include <memory>
#include <vector>

namespace corvane
{

/** One window's period estimate: the frequency of its clearest repetition and
    how clearly it repeats (0: not at all, 1: exactly). */
struct PeriodEstimate
{
    double hz = 0;      // 0 when no period was found
    double clarity = 0; // the normalised square difference at the chosen period
};

/**
    Finds the period of one note in a short window, from B0 to above E6: the
    normalised square difference function (NSDF)

        n(t) = 2 r(t) / m(t),   r(t) = sum x[j] x[j+t],   m(t) = sum (x[j]^2 + x[j+t]^2)

    over the overlap of the window with itself shifted by t. n(t) is 1 exactly at
    the period of a periodic signal and never above 1, whatever the strength of
    its partials, so a low string whose second partial is 20 dB over its
    fundamental still peaks at its own period. The chosen period is the first key
    maximum (the highest point of a positive lobe after the first zero crossing)
    within `keyMaximumShare` of the highest one: a half period (the second
    partial's) only wins when it repeats as clearly as the whole.

    The peak is refined between lags by a parabola, then again at the largest
    multiple of the period the lags reach: a parabola's error of a fraction of a
    lag, divided by that multiple, is what keeps high notes (E6 repeats every six
    samples at 8 kHz) within a cent.

    r(t) comes from one transform of the zero-padded window and one of its power
    spectrum. configure() allocates everything; estimate() allocates nothing.
    Plain C++.
*/
class PeriodEstimator
{
public:
    static constexpr double lowestNoteHz = 30.8677; // B0
    static constexpr double lowestHz = 29.0;        // a semitone below B0: the longest lag
    static constexpr double highestHz = 1400.0;     // a semitone above E6: the shortest lag
    static constexpr double windowPeriods = 3.0;    // the window holds three periods of B0
    static constexpr double keyMaximumShare = 0.97;

    /** Sizes the window, the lags and the transform for a sample rate. */
    void configure (double sampleRate);

    double getSampleRate() const { return rate; }
    /** Samples estimate() reads. */
    int windowLength() const { return window; }

    /** The period of `samples` (windowLength() of them, oldest first). */
    PeriodEstimate estimate (const float* samples) noexcept;

private:
    void computeNsdf (const float* samples) noexcept;
    /** Parabolic vertex around lag t: its offset (-0.5 .. 0.5) and its height. */
    void refine (int t, double& offset, double& height) const noexcept;

    double rate = 0;
    int window = 0, shortestLag = 2, longestLag = 0;
    FftFactory factory;
    std::unique_ptr<AbstractFFT<double>> transform;
    std::vector<double> spectrum; // 2 * transform size, interleaved complex
    std::vector<double> nsdf;     // lags 0 .. longestLag + 1
};

} // namespace corvane
