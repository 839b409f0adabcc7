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

    // A transform that holds the window: its circular correlation wraps only
    // lags above points - window, which nsdfFromCircular() takes off.
    const int order = orderFor (window);
    points = 1 << order;
    registerFftOrders (factory);
    transform.reset (factory.CreateObject ((unsigned) order));
    spectrum.assign ((size_t) (2 * points), 0.0);
    for (auto& n : nsdfs)
        n.assign ((size_t) (longestLag + 2), 0.0);
}

void PeriodEstimator::computeNsdfs (const float* first, const float* second) noexcept
{
    std::fill (spectrum.begin(), spectrum.end(), 0.0);
    for (int j = 0; j < window; ++j)
    {
        spectrum[2 * (size_t) j] = first[j];
        spectrum[2 * (size_t) j + 1] = second != nullptr ? second[j] : 0.0f;
    }
    transform->fft (spectrum.data());

    // z = a + i b transforms to Z = A + i B, where A and B (the real windows'
    // spectra) are conjugate-symmetric: A[k] = (Z[k] + conj Z[N-k]) / 2 and
    // B[k] = (Z[k] - conj Z[N-k]) / 2i. Their power spectra, real and even, go
    // into the real and the imaginary part of the next input.
    const size_t n = (size_t) points;
    for (size_t k = 0; k <= n / 2; ++k)
    {
        const size_t m = (n - k) & (n - 1);
        const double zr = spectrum[2 * k], zi = spectrum[2 * k + 1];
        const double mr = spectrum[2 * m], mi = spectrum[2 * m + 1];
        const double ar = 0.5 * (zr + mr), ai = 0.5 * (zi - mi);
        const double br = 0.5 * (zi + mi), bi = -0.5 * (zr - mr);
        const double powerA = ar * ar + ai * ai, powerB = br * br + bi * bi;
        spectrum[2 * k] = spectrum[2 * m] = powerA;
        spectrum[2 * k + 1] = spectrum[2 * m + 1] = powerB;
    }
    // The transform of a real, even sequence is real: the autocorrelations times
    // the number of points come back as the real and the imaginary parts.
    transform->fft (spectrum.data());

    nsdfFromCircular (first, spectrum.data(), nsdfs[0]);
    if (second != nullptr)
        nsdfFromCircular (second, spectrum.data() + 1, nsdfs[1]);
}

void PeriodEstimator::nsdfFromCircular (const float* x, const double* circular, std::vector<double>& out) const noexcept
{
    double energy = 0;
    for (int j = 0; j < window; ++j)
        energy += (double) x[j] * x[j];

    double m = 2 * energy;
    const double scale = 1.0 / (double) points;
    for (int t = 0; t < (int) out.size(); ++t)
    {
        if (t > 0)
            m -= (double) x[t - 1] * x[t - 1] + (double) x[window - t] * x[window - t];
        double r = circular[2 * (size_t) t] * scale;
        // The wrapped lag points - t, when the window reaches it: a few products.
        for (int j = 0, wrapped = points - t; j + wrapped < window; ++j)
            r -= (double) x[j] * x[j + wrapped];
        out[(size_t) t] = m > energy * 1.0e-9 ? 2 * r / m : 0.0;
    }
}

double PeriodEstimator::parabolaShortfall (double period) noexcept
{
    // The lobe of a tone repeating every `period` lags is a cosine; with its top
    // half a lag from the nearest lags, a parabola through the lags around it
    // comes out this much too low (0.026 at six lags, 0.001 at twelve).
    if (period <= 2)
        return 0;
    const double near = std::cos (M_PI / period), far = std::cos (3 * M_PI / period);
    return std::max (0.0, 1.0 - near - (near - far) / 8);
}

void PeriodEstimator::refine (const std::vector<double>& nsdf, int t, double& offset, double& height) noexcept
{
    const double a = nsdf[(size_t) t - 1], b = nsdf[(size_t) t], c = nsdf[(size_t) t + 1];
    const double curvature = a - 2 * b + c;
    offset = curvature < 0 ? std::clamp (0.5 * (a - c) / curvature, -0.5, 0.5) : 0.0;
    height = b - 0.25 * (a - c) * offset;
}

bool PeriodEstimator::isSilent (const float* samples) const noexcept
{
    double meanSquare = 0;
    for (int j = 0; j < window; ++j)
        meanSquare += (double) samples[j] * samples[j];
    return meanSquare / window < silentMeanSquare;
}

PeriodEstimate PeriodEstimator::estimate (const float* samples) noexcept
{
    assert (transform != nullptr);
    if (isSilent (samples))
        return {};
    computeNsdfs (samples, nullptr);
    return periodFromNsdf (nsdfs[0]);
}

void PeriodEstimator::estimatePair (const float* first, const float* second, PeriodEstimate& firstEstimate,
                                    PeriodEstimate& secondEstimate) noexcept
{
    assert (transform != nullptr);
    const bool firstSilent = isSilent (first), secondSilent = isSilent (second);
    firstEstimate = secondEstimate = {};
    if (firstSilent && secondSilent)
        return;
    computeNsdfs (first, second);
    if (! firstSilent)
        firstEstimate = periodFromNsdf (nsdfs[0]);
    if (! secondSilent)
        secondEstimate = periodFromNsdf (nsdfs[1]);
}

PeriodEstimate PeriodEstimator::periodFromNsdf (const std::vector<double>& nsdf) const noexcept
{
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
            // Lobes are compared by their tops between lags: a high note repeats
            // every few samples, and the lag nearest its period may lie half a
            // lag off the top, while a multiple of the period that happens to
            // fall on a whole lag shows its full height.
            double offset = 0, top = 0;
            refine (nsdf, peak, offset, top);
            if (walk == 0)
                highest = std::max (highest, top);
            else if (top >= keyMaximumShare * highest - parabolaShortfall (peak + offset))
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
    refine (nsdf, chosen, offset, height);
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
            refine (nsdf, peak, farOffset, farHeight);
            const double farPeriod = (peak + farOffset) / multiple;
            if (std::fabs (farPeriod - period) < 0.5)
                period = farPeriod;
        }
    }
    return { rate / period, std::clamp (height, 0.0, 1.0) };
}

} // namespace corvane
