#include "PeriodEstimator.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace corvane
{

namespace
{
/** Below this mean square (-110 dBFS) a window is silence, not a note. */
constexpr double silentMeanSquare = 1.0e-11;

int orderFor (int samples)
{
    int order = 1;
    while ((1 << order) < samples)
        ++order;
    return order;
}
} // namespace

void PeriodEstimator::configure (double sampleRate)
{
    rate = sampleRate;
    window = (int) std::ceil (windowPeriods * sampleRate / lowestNoteHz);
    longestLag = (int) std::ceil (sampleRate / lowestHz) + 1;
    shortestLag = std::max (2, (int) std::floor (sampleRate / highestHz));
    assert (longestLag + 2 < window);

    // Linear, not circular, correlation up to the longest lag needs that much padding.
    const int order = orderFor (window + longestLag + 2);
    registerFftOrders (factory);
    transform.reset (factory.CreateObject ((unsigned) order));
    spectrum.assign ((size_t) (2 << order), 0.0);
    nsdf.assign ((size_t) (longestLag + 2), 0.0);
}

void PeriodEstimator::computeNsdf (const float* x) noexcept
{
    const size_t points = spectrum.size() / 2;
    std::fill (spectrum.begin(), spectrum.end(), 0.0);
    double energy = 0;
    for (int j = 0; j < window; ++j)
    {
        spectrum[2 * (size_t) j] = x[j];
        energy += (double) x[j] * x[j];
    }
    transform->fft (spectrum.data());
    for (size_t k = 0; k < points; ++k)
    {
        spectrum[2 * k] = spectrum[2 * k] * spectrum[2 * k] + spectrum[2 * k + 1] * spectrum[2 * k + 1];
        spectrum[2 * k + 1] = 0;
    }
    // The power spectrum is real and even, so the forward transform gives the
    // autocorrelation times the number of points.
    transform->fft (spectrum.data());

    double m = 2 * energy;
    const double scale = 1.0 / (double) points;
    for (int t = 0; t < (int) nsdf.size(); ++t)
    {
        if (t > 0)
            m -= (double) x[t - 1] * x[t - 1] + (double) x[window - t] * x[window - t];
        nsdf[(size_t) t] = m > energy * 1.0e-9 ? 2 * spectrum[2 * (size_t) t] * scale / m : 0.0;
    }
}

void PeriodEstimator::refine (int t, double& offset, double& height) const noexcept
{
    const double a = nsdf[(size_t) t - 1], b = nsdf[(size_t) t], c = nsdf[(size_t) t + 1];
    const double curvature = a - 2 * b + c;
    offset = curvature < 0 ? std::clamp (0.5 * (a - c) / curvature, -0.5, 0.5) : 0.0;
    height = b - 0.25 * (a - c) * offset;
}

PeriodEstimate PeriodEstimator::estimate (const float* samples) noexcept
{
    assert (transform != nullptr);
    double meanSquare = 0;
    for (int j = 0; j < window; ++j)
        meanSquare += (double) samples[j] * samples[j];
    if (meanSquare / window < silentMeanSquare)
        return {};

    computeNsdf (samples);

    // Leave the lobe around lag 0, then take each positive lobe's highest point.
    const int last = longestLag; // nsdf holds one lag more, for the parabola
    int t = 1;
    while (t <= last && nsdf[(size_t) t] > 0)
        ++t;
    int chosen = -1;
    double highest = 0;
    // Two walks over the lobes: the first finds the highest key maximum, the
    // second the first one within the share of it (no list to keep).
    for (int walk = 0; walk < 2 && chosen < 0; ++walk)
    {
        for (int lag = t; lag <= last;)
        {
            while (lag <= last && nsdf[(size_t) lag] <= 0)
                ++lag;
            int peak = lag;
            while (lag <= last && nsdf[(size_t) lag] > 0)
            {
                if (nsdf[(size_t) lag] > nsdf[(size_t) peak])
                    peak = lag;
                ++lag;
            }
            // A lobe cut by the longest lag whose top is the cut is still rising.
            if (peak > last || peak < shortestLag || (lag > last && peak == last))
                continue;
            if (walk == 0)
                highest = std::max (highest, nsdf[(size_t) peak]);
            else if (nsdf[(size_t) peak] >= keyMaximumShare * highest)
            {
                chosen = peak;
                break;
            }
        }
        if (highest <= 0)
            return {};
    }
    if (chosen < 0)
        return {};

    double offset = 0, height = 0;
    refine (chosen, offset, height);
    double period = chosen + offset;

    // The same period measured over as many repetitions as the lags reach.
    const int multiple = (int) ((last - 1) / period);
    if (multiple >= 2)
    {
        const int centre = (int) std::lround (multiple * period);
        const int reach = std::max (1, (int) (0.4 * period));
        int peak = std::max (1, centre - reach);
        for (int lag = peak; lag <= std::min (last, centre + reach); ++lag)
            if (nsdf[(size_t) lag] > nsdf[(size_t) peak])
                peak = lag;
        const bool isMaximum = nsdf[(size_t) peak - 1] <= nsdf[(size_t) peak] && nsdf[(size_t) peak + 1] <= nsdf[(size_t) peak];
        if (isMaximum && peak < last + 1)
        {
            double farOffset = 0, farHeight = 0;
            refine (peak, farOffset, farHeight);
            const double farPeriod = (peak + farOffset) / multiple;
            if (std::fabs (farPeriod - period) < 0.5)
                period = farPeriod;
        }
    }
    return { rate / period, std::clamp (height, 0.0, 1.0) };
}

} // namespace corvane
