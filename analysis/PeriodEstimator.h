#pragma once

#include "FftFactory.h"

#include <array>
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
    partial's) only wins when it repeats as clearly as the whole. Lobes are
    compared by their tops between lags (a parabola, with the slack a parabola
    falls short of a short lobe's top), so that a multiple of a high note's
    period that happens to fall on a whole lag does not win over the period.

    The peak is refined between lags by a parabola, then again at the largest
    multiple of the period the lags reach: a parabola's error of a fraction of a
    lag, divided by that multiple, is what keeps high notes (E6 repeats every six
    samples at 8 kHz) within a cent.

    r(t) comes from transforms: estimatePair() puts two windows into one complex
    transform (one as the real part, one as the imaginary), splits their power
    spectra apart, and gets both autocorrelations from one more transform (each
    is real and even, so they come back as its real and imaginary parts). The
    transform is the shortest that holds a window: the circular correlation it
    gives adds r(N - t) to r(t), which is nonzero only for the few longest lags
    and is taken off again, sum by sum. configure() allocates everything;
    estimate() and estimatePair() allocate nothing. Plain C++.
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

    /** The periods of two windows at the cost of about one. */
    void estimatePair (const float* first, const float* second, PeriodEstimate& firstEstimate, PeriodEstimate& secondEstimate) noexcept;

private:
    /** The NSDF of `first` into nsdf[0] and, when not null, of `second` into nsdf[1]. */
    void computeNsdfs (const float* first, const float* second) noexcept;
    /** Turns one window's circular autocorrelation (times the transform size, in
        every other double of `circular`) into its NSDF. */
    void nsdfFromCircular (const float* x, const double* circular, std::vector<double>& out) const noexcept;
    PeriodEstimate periodFromNsdf (const std::vector<double>& nsdf) const noexcept;
    bool isSilent (const float* samples) const noexcept;
    /** Parabolic vertex around lag t: its offset (-0.5 .. 0.5) and its height. */
    static void refine (const std::vector<double>& nsdf, int t, double& offset, double& height) noexcept;
    /** How far under its true top a parabola puts a lobe of this period (in
        lags) at worst: the slack granted to a short period's lobe against a
        multiple of it. */
    static double parabolaShortfall (double period) noexcept;

    double rate = 0;
    int window = 0, shortestLag = 2, longestLag = 0;
    FftFactory factory;
    std::unique_ptr<AbstractFFT<double>> transform;
    int points = 0;                           // the transform's size
    std::vector<double> spectrum;             // 2 * points, interleaved complex
    std::array<std::vector<double>, 2> nsdfs; // lags 0 .. longestLag + 1, one per window
};

} // namespace corvane
