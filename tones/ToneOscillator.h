#pragma once

#include <cmath>

namespace corvane
{

/** 2π as the float nearest to it: phase increments are computed with it and
    phases wrapped by it, so a tone's phase stays in [0, 2π) in single precision. */
constexpr float twoPiFloat = 6.2831855f;

/** One reference tone: a sine at a string's nominal frequency with a running phase. */
struct ToneOscillator
{
    float frequency = 0.0f;      // Hz; also tells which string the oscillator plays
    float phase = 0.0f;          // radians, phase of the last sample produced
    float phaseIncrement = 0.0f; // radians per sample

    /** Sets the tone up so that its next sample is sin 0 = 0. The product is taken
        in single precision and the division in double, as the increments are
        defined; an unknown rate (0 or less) leaves the tone silent at phase 0. */
    void start (float hz, double sampleRate)
    {
        frequency = hz;
        phaseIncrement = sampleRate > 0.0 ? (float) ((double) (hz * twoPiFloat) / sampleRate) : 0.0f;
        phase = -phaseIncrement;
    }

    /** Advances by one sample and returns its sine. Wrapping at every sample keeps
        the phase small, so precision does not decay however long a tone plays. */
    float nextSample() noexcept
    {
        phase = std::fmod (phase + phaseIncrement, twoPiFloat);
        return std::sin (phase);
    }
};

} // namespace corvane
