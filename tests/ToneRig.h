#pragma once

// A ToneSynth driven the way the audio callback drives it, and the sines the
// tones are expected to be, computed independently in double precision.

#include "tones/ToneSynth.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace corvane::test
{

inline ToneSynth::ToneStates tonesOn (std::initializer_list<int> strings)
{
    ToneSynth::ToneStates states {};
    for (int s : strings)
        states[(size_t) s] = true;
    return states;
}

enum Strings
{
    E2,
    A2,
    D3,
    G3,
    B3,
    E4
};

struct ToneRig
{
    static constexpr double defaultRate = 44100.0;
    static constexpr int defaultBlock = 512;

    ToneSynth synth;
    double rate;
    int block;

    /** Gains 0.5 and 0.8: a tone alone sounds at 0.4. */
    explicit ToneRig (double sampleRate = defaultRate, int blockSize = defaultBlock)
        : rate (sampleRate),
          block (blockSize)
    {
        synth.buildFadeRamp (block);
        synth.buildToneOscillators (rate);
        synth.stringGain = 0.5f;
        synth.outputGain = 0.8f;
    }

    /** One callback. */
    void mix (float* channel0, int n) { synth.mixTones (channel0, n); }

    /** `total` samples of tones added to silence, in callbacks of `callback` samples. */
    std::vector<float> play (int total, int callback = 0)
    {
        if (callback <= 0)
            callback = total;
        std::vector<float> out ((size_t) total, 0.0f);
        for (int start = 0; start < total; start += callback)
            mix (out.data() + start, std::min (callback, total - start));
        return out;
    }
};

/** Sample n (from the tone's start, which is sin 0) of string s's tone. */
inline double toneSine (int string, double rate, long n)
{
    constexpr double twoPi = 6.283185307179586;
    return std::sin (twoPi * (double) (float) Tuning {}.targetHz (string) * (double) n / rate);
}

/** The raised-cosine ramp in closed form. */
inline double rampAt (int k, int n)
{
    constexpr double pi = 3.141592653589793;
    return n < 2 ? 1.0 : 0.5 - 0.5 * std::cos (k * pi / (n - 1));
}

/** The largest |out[k] − expected (k)|. */
template <typename Expected>
double maxDeviation (const std::vector<float>& out, Expected expected)
{
    double worst = 0.0;
    for (size_t k = 0; k < out.size(); ++k)
        worst = std::max (worst, std::abs ((double) out[k] - expected ((int) k)));
    return worst;
}

inline double peak (const std::vector<float>& out)
{
    double p = 0.0;
    for (float x : out)
        p = std::max (p, (double) std::abs (x));
    return p;
}

/** A tone in single precision drifts from the exact sine by far less than this over
    a few thousand samples, while a phase jump of a single sample at 82 Hz, 44.1 kHz
    and amplitude 0.4 already moves a sample by up to 0.0047. */
constexpr double toneTolerance = 1e-4;

} // namespace corvane::test
