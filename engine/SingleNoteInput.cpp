/*
 * Each device sample runs through the low-pass sections, and one filtered value in every `factor`
 * passes the DC blocker into the ring. Filter states, phase and the blocker's memory carry over
 * between blocks, so block boundaries leave no trace in the output.
 */
#include "SingleNoteInput.h"

#include <algorithm>
#include <cmath>

namespace corvane
{

SingleNoteInput::SingleNoteInput()
{
    configure (targetRate);
}

void SingleNoteInput::configure (double deviceRate, int64_t originSample)
{
    origin = originSample;
    // The rate is whatever a whole factor gives: 44100 / 8000 = 5.51 rounds to 6, hence 7350 Hz.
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
    ring.clear();
}

void SingleNoteInput::push (const float* input, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        double y = input[i];
        for (auto& s : lowPass)
            y = s.process (y);
        // The low-pass must see the samples dropped here too, or its state would be wrong and high
        // partials would fold down.
        if (++phase < factor)
            continue;
        phase = 0;
        const double out = y - dcLastIn + dcCoefficient * dcLastOut;
        dcLastIn = y;
        dcLastOut = out;
        ring.write ((float) out);
    }
    ring.publish();
}

int64_t SingleNoteInput::writtenBy (int64_t deviceSamples) const noexcept
{
    // Phase starts at 0 at `origin`, so whole division counts the outputs: 100 samples at factor 6
    // make 16.
    return std::clamp<int64_t> ((deviceSamples - origin) / factor, 0, written());
}

} // namespace corvane
