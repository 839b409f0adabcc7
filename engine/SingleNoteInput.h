#pragma once

#include "SampleRing.h"

#include <array>
#include <cstdint>

namespace corvane
{

/**
    The single-note reading's own path off the device input: a low-pass, a
    decimation to about 8 kHz and a ring of the latest two seconds. It is kept
    apart from the six-string band-pass, which cuts below about 55 Hz and above
    about 360 Hz, while a single note may lie anywhere from B0 to E6.

    The low-pass (two Butterworth sections at 1.6 kHz, 48 dB down where a partial
    would fold onto E6) passes every fundamental up to E6 and the partials the
    period needs; a DC blocker at the decimated rate keeps an offset from
    lifting every lag alike.

    Hand-off: push() (audio thread) only filters and writes the ring
    (SampleRing.h: a sequence lock that never waits), publishing after each
    block; it allocates nothing and takes no lock. copyLatest() (analysis side)
    refuses a copy that may have been overwritten. configure() and reset()
    replace what push() touches, so the owner keeps them apart from push() as it
    does the rest of the signal path.
*/
class SingleNoteInput
{
public:
    static constexpr double targetRate = 8000.0;
    static constexpr double lowPassHz = 1600.0;
    static constexpr double dcBlockHz = 10.0;
    static constexpr int ringLength = 1 << 14; // about two seconds at 8 kHz

    SingleNoteInput();

    /** Filter and factor for a device rate; empties the ring. `origin` is the
        owner's count of device samples so far (see writtenBy). */
    void configure (double deviceRate, int64_t origin = 0);
    void reset();
    /** Empties the ring and the filters; the next sample pushed is device sample
        `originSample` (the owner's count, as for configure()). */
    void restart (int64_t originSample)
    {
        origin = originSample;
        reset();
    }

    /** Audio thread: a block of device samples, all finite. */
    void push (const float* input, int numSamples) noexcept;

    double getRate() const { return rate; }
    int getFactor() const { return factor; }

    /** Decimated samples written since the last configure() (acquire). */
    int64_t written() const noexcept { return ring.written(); }

    /** Decimated samples that the first `deviceSamples` device samples (counted by
        the owner, as `origin` was) make, at most those written: a pass that asks
        for the samples up to its frame's end reads the same whatever the block
        size. */
    int64_t writtenBy (int64_t deviceSamples) const noexcept;

    /** Copies the `length` samples that end at sample `end` (exclusive), oldest
        first. False when they are not all in the ring, or may have been
        overwritten while copying. */
    bool copyLatest (int64_t end, int length, float* out) const noexcept { return ring.copyLatest (end, length, out); }

private:
    struct Biquad
    {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        double z1 = 0, z2 = 0;
        double process (double x) noexcept
        {
            const double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };

    double rate = targetRate;
    int factor = 1;
    int phase = 0;
    int64_t origin = 0;
    std::array<Biquad, 2> lowPass;
    double dcCoefficient = 0, dcLastIn = 0, dcLastOut = 0;
    SampleRing ring { ringLength };
};

} // namespace corvane
