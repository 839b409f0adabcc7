#include "SingleNoteInput.h"

#include <algorithm>
#include <cmath>

namespace corvane
{

SingleNoteInput::SingleNoteInput()
    : ring (new std::atomic<float>[ringLength])
{
    configure (targetRate);
}

void SingleNoteInput::configure (double deviceRate, int64_t originSample)
{
    origin = originSample;
    factor = std::max (1, (int) std::lround (deviceRate / targetRate));
    rate = deviceRate / factor;

    // Fourth-order Butterworth low-pass as two bilinear sections (poles at 45 and 135 degrees).
    const double k = std::tan (M_PI * lowPassHz / deviceRate);
    const double qs[2] = { 0.54119610014619698, 1.3065629648763766 };
    for (size_t i = 0; i < lowPass.size(); ++i)
    {
        const double q = qs[i];
        const double norm = 1.0 / (1.0 + k / q + k * k);
        auto& s = lowPass[i];
        s.b0 = k * k * norm;
        s.b1 = 2 * s.b0;
        s.b2 = s.b0;
        s.a1 = 2 * (k * k - 1) * norm;
        s.a2 = (1 - k / q + k * k) * norm;
    }
    dcCoefficient = 1.0 - 2.0 * M_PI * dcBlockHz / rate;
    reset();
}

void SingleNoteInput::reset()
{
    for (auto& s : lowPass)
        s.z1 = s.z2 = 0;
    dcLastIn = dcLastOut = 0;
    phase = 0;
    count.store (0, std::memory_order_release);
    claimed.store (0, std::memory_order_release);
}

void SingleNoteInput::push (const float* input, int numSamples) noexcept
{
    int64_t n = count.load (std::memory_order_relaxed); // only this thread writes it
    for (int i = 0; i < numSamples; ++i)
    {
        double y = input[i];
        for (auto& s : lowPass)
            y = s.process (y);
        if (++phase < factor)
            continue;
        phase = 0;
        const double out = y - dcLastIn + dcCoefficient * dcLastOut;
        dcLastIn = y;
        dcLastOut = out;
        claimed.store (n + 1, std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_release);
        ring[(size_t) (n & (ringLength - 1))].store ((float) out, std::memory_order_relaxed);
        ++n;
    }
    count.store (n, std::memory_order_release);
}

int64_t SingleNoteInput::writtenBy (int64_t deviceSamples) const noexcept
{
    return std::clamp<int64_t> ((deviceSamples - origin) / factor, 0, written());
}

bool SingleNoteInput::copyLatest (int64_t end, int length, float* out) const noexcept
{
    const int64_t start = end - length;
    if (start < 0 || length > ringLength || end > written())
        return false;
    for (int i = 0; i < length; ++i)
        out[i] = ring[(size_t) ((start + i) & (ringLength - 1))].load (std::memory_order_relaxed);
    // Slot of `start` is overwritten by sample start + ringLength, claimed first.
    std::atomic_thread_fence (std::memory_order_acquire);
    return claimed.load (std::memory_order_relaxed) - start <= ringLength;
}

} // namespace corvane
