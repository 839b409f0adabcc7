#include "PartialResolver.h"

#include <algorithm>
#include <cmath>

namespace corvane
{

namespace
{
using Complex = std::complex<double>;

/** A pluck lifts the input's energy to its largest: the stretch starts where the
    energy of a step first reaches this share of the largest (-6 dB in amplitude),
    so that no silence before the pluck enters the model. */
constexpr double onsetEnergyShare = 0.25;
/** A fit whose two amplitudes exceed the band's largest this many times is two
    nearly equal tones cancelling each other: one tone. */
constexpr double illConditioned = 4.0;
/** Below this mean square (-110 dBFS) the band holds no tone. */
constexpr double silentMeanSquare = 1.0e-11;
} // namespace

void PartialResolver::configure (double sampleRate)
{
    rate = sampleRate;
    kernelLength = std::max (1, (int) std::lround (kernelSeconds * sampleRate));
    step = std::max (1, (int) std::lround (stepSeconds * sampleRate));
    longest = (int) std::lround (longestSeconds * sampleRate);
    shortest = (int) std::lround (shortestSeconds * sampleRate);
    kernel.resize ((size_t) kernelLength);
    double sum = 0;
    for (int k = 0; k < kernelLength; ++k)
    {
        const double x = 2.0 * M_PI * k / (kernelLength - 1);
        kernel[(size_t) k] = 0.42 - 0.5 * std::cos (x) + 0.08 * std::cos (2 * x);
        sum += kernel[(size_t) k];
    }
    for (auto& k : kernel)
        k /= sum;
    series.assign ((size_t) ((longest - kernelLength) / step + 1), {});
    shifted.assign ((size_t) longest, {});
}

int PartialResolver::baseband (const float* samples, int length, double hz) noexcept
{
    const float* x = samples + std::max (0, length - longest); // the latest of them
    length = std::min (length, longest);
    if (length < shortest || kernelLength > length)
        return 0;

    // Where the note set in: no silence before a pluck enters the model.
    const auto energyOfStep = [&] (int start) {
        double energy = 0;
        for (int i = start; i < start + step; ++i)
            energy += (double) x[i] * x[i];
        return energy;
    };
    double largest = 0;
    for (int start = 0; start + step <= length; start += step)
        largest = std::max (largest, energyOfStep (start));
    if (largest / step < silentMeanSquare)
        return 0;
    int first = 0;
    while (first + step <= length && energyOfStep (first) < onsetEnergyShare * largest)
        first += step;
    if (length - first < shortest)
        return 0;

    // The stretch is shifted once, its phase running on from the first sample
    // so that successive points are the band's own samples; the overlapping
    // low-pass windows then only weigh it (a real kernel on complex samples).
    // The rotator is set afresh every step, so rounding cannot build up.
    const double w = 2.0 * M_PI * hz / rate;
    const Complex turn = std::polar (1.0, -w);
    for (int start = first; start < length; start += step)
    {
        Complex rotator = std::polar (1.0, -w * (start - first));
        for (int i = start; i < std::min (start + step, length); ++i)
        {
            shifted[(size_t) i] = (double) x[i] * rotator;
            rotator *= turn;
        }
    }
    int count = 0;
    for (int start = first; start + kernelLength <= length && count < (int) series.size(); start += step, ++count)
    {
        const Complex* band = shifted.data() + start;
        double re = 0, im = 0;
        for (int k = 0; k < kernelLength; ++k)
        {
            re += kernel[(size_t) k] * band[k].real();
            im += kernel[(size_t) k] * band[k].imag();
        }
        series[(size_t) count] = { re, im };
    }
    return count;
}

double PartialResolver::hzOfPole (Complex pole, double centreHz) const noexcept
{
    return centreHz + std::arg (pole) * rate / (2.0 * M_PI * step);
}

double PartialResolver::single (const float* samples, int length, double hz, double* level) noexcept
{
    if (level != nullptr)
        *level = 0;
    const int n = baseband (samples, length, hz);
    if (n < 3)
        return 0;
    Complex cross = 0;
    double power = 0;
    for (int i = 1; i < n; ++i)
    {
        cross += series[(size_t) i] * std::conj (series[(size_t) i - 1]);
        power += std::norm (series[(size_t) i - 1]);
    }
    if (level != nullptr)
        *level = std::sqrt (power / (n - 1));
    return power > 0 ? hzOfPole (cross / power, hz) : 0;
}

double PartialResolver::share (const float* samples, int length, double hz) const noexcept
{
    if (length < kernelLength || kernelLength < 2)
        return 0;
    const float* x = samples + (length - kernelLength);
    const double w = 2.0 * M_PI * hz / rate;
    Complex rotator = 1, sum = 0;
    const Complex turn = std::polar (1.0, -w);
    double power = 0;
    for (int k = 0; k < kernelLength; ++k)
    {
        sum += kernel[(size_t) k] * (double) x[k] * rotator;
        power += kernel[(size_t) k] * (double) x[k] * x[k];
        rotator *= turn;
    }
    // A tone of amplitude A gives |sum| = A / 2 and power = A^2 / 2.
    return power > 0 ? std::min (1.0, 2.0 * std::norm (sum) / power) : 0;
}

PartialSplit PartialResolver::split (const float* samples, int length, double expectedPartialHz) noexcept
{
    PartialSplit result;
    result.looked = true;
    result.partialHz = expectedPartialHz;
    const int n = baseband (samples, length, expectedPartialHz);
    if (n < 5)
        return result;

    // Linear prediction of order two, z[i] = b1 z[i-1] + b2 z[i-2], by least squares.
    const auto* z = series.data();
    Complex r11 = 0, r12 = 0, r22 = 0, c1 = 0, c2 = 0;
    double largest = 0;
    for (int i = 0; i < n; ++i)
        largest = std::max (largest, std::abs (z[i]));
    for (int i = 2; i < n; ++i)
    {
        r11 += std::conj (z[i - 1]) * z[i - 1];
        r12 += std::conj (z[i - 1]) * z[i - 2];
        r22 += std::conj (z[i - 2]) * z[i - 2];
        c1 += std::conj (z[i - 1]) * z[i];
        c2 += std::conj (z[i - 2]) * z[i];
    }
    const Complex r21 = std::conj (r12);
    const Complex det = r11 * r22 - r12 * r21;
    if (std::abs (det) <= 1e-12 * std::abs (r11 * r22))
        return result; // one tone: the second column adds nothing
    const Complex b1 = (c1 * r22 - r12 * c2) / det, b2 = (r11 * c2 - r21 * c1) / det;
    const Complex root = std::sqrt (b1 * b1 + 4.0 * b2);
    const Complex poles[2] = { (b1 + root) / 2.0, (b1 - root) / 2.0 };

    // The two tones' amplitudes, z[i] = a1 p1^i + a2 p2^i, by least squares.
    Complex g11 = 0, g12 = 0, g22 = 0, h1 = 0, h2 = 0, p1 = 1, p2 = 1;
    for (int i = 0; i < n; ++i)
    {
        g11 += std::norm (p1);
        g22 += std::norm (p2);
        g12 += std::conj (p1) * p2;
        h1 += std::conj (p1) * z[i];
        h2 += std::conj (p2) * z[i];
        if (i + 1 < n)
        {
            p1 *= poles[0];
            p2 *= poles[1];
        }
    }
    const Complex gDet = g11 * g22 - g12 * std::conj (g12);
    if (std::abs (gDet) <= 1e-12 * std::abs (g11 * g22))
        return result;
    const Complex a1 = (h1 * g22 - g12 * h2) / gDet, a2 = (g11 * h2 - std::conj (g12) * h1) / gDet;
    // Amplitudes at the stretch's end: what sounds now.
    const double amplitude[2] = { std::abs (a1 * p1), std::abs (a2 * p2) };
    if (amplitude[0] > illConditioned * largest && amplitude[1] > illConditioned * largest)
        return result;

    const double hz[2] = { hzOfPole (poles[0], expectedPartialHz), hzOfPole (poles[1], expectedPartialHz) };
    const auto centsOff = [&] (double f) { return std::fabs (1200.0 * std::log2 (f / expectedPartialHz)); };
    const int strong = amplitude[0] >= amplitude[1] ? 0 : 1, weak = 1 - strong;
    if (amplitude[weak] < ownShare * amplitude[strong])
    {
        // One tone: the partial, or, away from where the partial must lie, the
        // string's own tone over a partial too weak to be found.
        result.partialHz = hz[strong];
        if (centsOff (hz[strong]) > ownToneCents && centsOff (hz[strong]) <= farthestCents)
            result.ownHz = hz[strong];
        return result;
    }
    const int partial = centsOff (hz[0]) <= centsOff (hz[1]) ? 0 : 1, own = 1 - partial;
    result.partialHz = hz[partial];
    const double apart = std::fabs (1200.0 * std::log2 (hz[own] / hz[partial]));
    if (apart >= mergedCents && centsOff (hz[own]) <= farthestCents)
        result.ownHz = hz[own];
    return result;
}

} // namespace corvane
