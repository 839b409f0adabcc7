#pragma once

#include <cmath>
#include <cstddef>

namespace corvane
{

/** Magnitude of the frequency response of an FIR filter with the given taps at
    `hz`, for a filter running at `sampleRate`. Used by the band-pass table
    generator and by the tests that check the committed tables. */
inline double firMagnitudeAt (const double* taps, size_t numTaps, double sampleRate, double hz)
{
    const double w = 2.0 * M_PI * hz / sampleRate;
    double re = 0.0, im = 0.0;

    // Phase rotation by recurrence keeps this fast enough to sweep whole bands.
    const double cw = std::cos (w), sw = std::sin (w);
    double c = 1.0, s = 0.0;

    for (size_t n = 0; n < numTaps; ++n)
    {
        re += taps[n] * c;
        im -= taps[n] * s;
        const double nc = c * cw - s * sw;
        s = s * cw + c * sw;
        c = nc;
    }

    return std::hypot (re, im);
}

} // namespace corvane
