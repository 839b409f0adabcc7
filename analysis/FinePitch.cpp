#include "FinePitch.h"

#include <algorithm>
#include <cmath>

namespace corvane
{

namespace
{
/** The four-term Blackman-Harris window's coefficients (-92 dB side lobes). */
constexpr double a0 = 0.35875, a1 = 0.48829, a2 = 0.14128, a3 = 0.01168;

/** Searches after the first: each halves the spacing around the last peak. */
constexpr int searchSteps = 3;
/** The first spacing either side of the guess, as a share of the main lobe's half width. */
constexpr double firstSpacingShare = 0.25;
/** A step under this share of the frequency (0.003 cents) ends the search. */
constexpr double convergedShare = 2.0e-6;
} // namespace

void FinePitch::configure (int longest)
{
    scaled.assign ((size_t) std::max (longest, 0), 0.0);
}

void FinePitch::applyWindow (const float* samples, int length) noexcept
{
    lastLength = length;
    // cos(k theta) from one rotating phasor: cos 2t = 2c^2 - 1, cos 3t = 4c^3 - 3c.
    const double step = 2.0 * M_PI / std::max (length - 1, 1);
    const double cosStep = std::cos (step), sinStep = std::sin (step);
    double c = 1.0, s = 0.0;
    for (int j = 0; j < length; ++j)
    {
        const double w = a0 - a1 * c + a2 * (2 * c * c - 1) - a3 * c * (4 * c * c - 3);
        scaled[(size_t) j] = w * samples[j];
        const double next = c * cosStep - s * sinStep;
        s = s * cosStep + c * sinStep;
        c = next;
    }
}

void FinePitch::windowedPowersAt (int length, double rate, const double (&hz)[3], double (&power)[3]) const noexcept
{
    double c[3], s1[3] = {}, s2[3] = {};
    for (int k = 0; k < 3; ++k)
        c[k] = 2.0 * std::cos (2.0 * M_PI * hz[k] / rate);
    for (int j = 0; j < length; ++j)
    {
        const double x = scaled[(size_t) j];
        for (int k = 0; k < 3; ++k)
        {
            const double s0 = x + c[k] * s1[k] - s2[k];
            s2[k] = s1[k];
            s1[k] = s0;
        }
    }
    for (int k = 0; k < 3; ++k)
        power[k] = s1[k] * s1[k] + s2[k] * s2[k] - c[k] * s1[k] * s2[k];
}

void FinePitch::lastStretchPowers (double rate, const double (&hz)[3], double (&power)[3]) const noexcept
{
    windowedPowersAt (lastLength, rate, hz, power);
}

double FinePitch::powerAt (const float* samples, int length, double rate, double hz) noexcept
{
    length = std::min (length, longestLength());
    if (length < 2)
        return 0;
    applyWindow (samples, length);
    const double at[3] = { hz, hz, hz };
    double power[3];
    windowedPowersAt (length, rate, at, power);
    return power[0];
}

double FinePitch::peakHz (const float* samples, int length, double rate, double guessHz, double maxShiftHz) noexcept
{
    length = std::min (length, longestLength());
    if (length < 2 || guessHz <= 0 || guessHz >= 0.5 * rate)
        return 0;
    applyWindow (samples, length);

    double hz = guessHz;
    double spacing = firstSpacingShare * mainLobeHz (length, rate);
    for (int step = 0; step <= searchSteps; ++step)
    {
        const double at[3] = { hz - spacing, hz, hz + spacing };
        double power[3];
        windowedPowersAt (length, rate, at, power);
        if (! (power[0] > 0 && power[1] > 0 && power[2] > 0))
            return 0; // silence: no peak
        const double lb = std::log (power[0]), la = std::log (power[1]), lu = std::log (power[2]);
        const double curvature = lb - 2 * la + lu;
        // Not inside a peak's top: walk a spacing uphill and look again.
        const double shift = curvature < 0 ? std::clamp (0.5 * (lb - lu) / curvature, -1.0, 1.0) : (lu > lb ? 1.0 : -1.0);
        hz += shift * spacing;
        if (std::abs (hz - guessHz) > maxShiftHz)
            return 0;
        // Near the top the log-power is a parabola: a step this small is the peak.
        if (std::abs (shift * spacing) < convergedShare * hz)
            break;
        if (std::abs (shift) < 1.0)
            spacing *= 0.5;
    }
    return hz;
}

} // namespace corvane
