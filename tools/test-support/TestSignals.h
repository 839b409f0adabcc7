#pragma once

#include <vector>

namespace corvane::test
{

/** Signals the tests and benchmarks make themselves. */
std::vector<float> sine (double hz, double sampleRate, double seconds, double amplitude = 0.5, double phase = 0.0);

/** A plucked string: a tone with its first `harmonics` partials (amplitude 1/h),
    decaying exponentially. */
std::vector<float> pluck (double hz, double sampleRate, double seconds, double amplitude = 0.5, double decayPerSecond = 1.0,
                          int harmonics = 3);

/** A plucked string as a guitar sounds it: partial h (at h × hz) with amplitude
    `partials[h - 1]` (the fundamental often well under the second), each
    decaying the faster the higher it is (decayPerSecond × sqrt(h)), with a
    random phase per partial (repeatable per seed). A stiff string's partials
    lie above the multiples: partial h at h × hz × sqrt(1 + inharmonicity × h²)
    (about 1e-4 on a wound guitar string: its 6th partial 3 cents sharp). */
std::vector<float> guitarPluck (double hz, double sampleRate, double seconds, const std::vector<double>& partials, double amplitude = 0.5,
                                double decayPerSecond = 1.5, unsigned seed = 1, double inharmonicity = 0.0);

/** Partial amplitudes of a low string heard through a pickup: the fundamental
    20 dB under the second partial, strong third and fourth partials. */
const std::vector<double>& weakFundamental();

/** Gaussian white noise with the given RMS level in dBFS (repeatable per seed). */
std::vector<float> whiteNoise (double sampleRate, double seconds, double rmsDbfs, unsigned seed = 1);

/** Pink (1/f) noise with the given RMS level in dBFS (repeatable per seed). */
std::vector<float> pinkNoise (double sampleRate, double seconds, double rmsDbfs, unsigned seed = 1);

/** Mains hum: a fundamental and its 2nd and 3rd harmonics (1, 1/2, 1/3), peak level in dBFS. */
std::vector<float> hum (double mainsHz, double sampleRate, double seconds, double peakDbfs);

/** Amplitude for a level in dB relative to full scale. */
double fromDbfs (double dbfs);

/** Adds `b` into `a` (sizes must match). */
void mixInto (std::vector<float>& a, const std::vector<float>& b);

} // namespace corvane::test
