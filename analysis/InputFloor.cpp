/*
 * Finds the spectral peaks of one windowed frame, then judges whether a weaker reading is only a
 * remnant of them. configure() must come first, since it creates the transform and sizes the
 * buffers. Each measure() replaces the peak list and strongest power that isRemnant() reads.
 */
#include "InputFloor.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace corvane
{

void InputFloor::configure (int frameOrder)
{
    const int order = frameOrder + 1; // zero-padded to twice the frame
    registerFftOrders (factory);
    transform.reset (factory.CreateObject ((unsigned) order));
    points = 1 << order;
    spectrum.assign ((size_t) (2 * points), 0.0);
    peakHz.assign ((size_t) (points / 2), 0.0);
    peakPower.assign ((size_t) (points / 2), 0.0);
    peaks = 0;
    strongestPower = 0;
}

double InputFloor::hannLeakage (double bins) noexcept
{
    // |W(d)| of the Hann window is |sin (pi d)| / (pi d |1 - d^2|) of its peak;
    // its side lobes touch the envelope where |sin| is 1.
    const double d = std::fabs (bins);
    // Also keeps d = 0 and d = 1, where the divisor below is zero, out of the formula.
    if (d <= mainLobeBins)
        return 1.0;
    const double amplitude = 1.0 / (M_PI * d * (d * d - 1.0));
    return amplitude * amplitude;
}

void InputFloor::measure (const double* frame, int frameLength, double analysisRate) noexcept
{
    peaks = 0;
    strongestPower = 0;
    if (transform == nullptr || 2 * frameLength != points)
        return;
    assert (2 * frameLength == points);

    // The transform works in place, so the last frame's spectrum must go: the imaginary slots and
    // the padded half have to be zero.
    std::fill (spectrum.begin(), spectrum.end(), 0.0);
    for (int j = 0; j < frameLength; ++j)
        spectrum[2 * (size_t) j] = frame[j];
    transform->fft (spectrum.data());

    binHz = analysisRate / frameLength;
    const double pointHz = analysisRate / points;
    // At least 1, because the scan starts by reading point first - 1. With 882 Hz and 512 samples,
    // pointHz is 0.861 and first is 47.
    const int first = std::max (1, (int) std::ceil (lowestBandHz / pointHz));
    const int last = points / 2 - 1;
    const auto power = [this] (int k) {
        return spectrum[2 * (size_t) k] * spectrum[2 * (size_t) k] + spectrum[2 * (size_t) k + 1] * spectrum[2 * (size_t) k + 1];
    };

    double before = power (first - 1), here = power (first);
    for (int k = first; k < last; ++k)
    {
        const double after = power (k + 1);
        strongestPower = std::max (strongestPower, here);
        // Strict on the left only, so a flat top is recorded once, at its left edge.
        if (here > before && here >= after)
        {
            peakHz[(size_t) peaks] = k * pointHz;
            peakPower[(size_t) peaks] = here;
            ++peaks;
        }
        before = here;
        here = after;
    }
}

bool InputFloor::isRemnant (double hz, double power) const noexcept
{
    if (power < floorRatio * strongestPower)
        return true;
    for (int p = 0; p < peaks; ++p)
    {
        const double bins = (peakHz[(size_t) p] - hz) / binHz;
        // Peaks inside the main lobe are skipped, or a reading would be dismissed by its own peak.
        // At 2.5 bins the leakage is about 0.00059, so readings up to 0.0024 of that peak's power
        // are remnants.
        if (std::fabs (bins) > mainLobeBins && power <= sideLobeMargin * hannLeakage (bins) * peakPower[(size_t) p])
            return true;
    }
    return false;
}

} // namespace corvane
