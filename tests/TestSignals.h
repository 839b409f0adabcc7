#pragma once

#include <vector>

namespace corvane::test
{

/** Signals the tests and benchmarks make themselves. */
std::vector<float> sine (double hz, double sampleRate, double seconds, double amplitude = 0.5, double phase = 0.0);

/** A plucked string: a tone with its first `harmonics` partials (amplitude 1/h),
    decaying exponentially. */
std::vector<float> pluck (double hz, double sampleRate, double seconds, double amplitude = 0.5, double decayPerSecond = 1.0, int harmonics = 3);

/** Adds `b` into `a` (sizes must match). */
void mixInto (std::vector<float>& a, const std::vector<float>& b);

} // namespace corvane::test
