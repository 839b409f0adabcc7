/*
 * Computes test signals sample by sample from closed-form sines, so equal arguments give equal
 * samples, and sums one signal into another.
 */
#include "TestSignals.h"

#include <cmath>

namespace corvane::test
{

std::vector<float> sine (double hz, double sampleRate, double seconds, double amplitude, double phase)
{
    // The cast drops any fraction of a sample: 1.2 s at 44100 Hz gives about 52920.
    std::vector<float> s ((size_t) (seconds * sampleRate));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = (float) (amplitude * std::sin (2.0 * M_PI * hz * (double) i / sampleRate + phase));
    return s;
}

std::vector<float> pluck (double hz, double sampleRate, double seconds, double amplitude, double decayPerSecond, int harmonics)
{
    std::vector<float> s ((size_t) (seconds * sampleRate));
    for (size_t i = 0; i < s.size(); ++i)
    {
        const double t = (double) i / sampleRate;
        const double envelope = amplitude * std::exp (-decayPerSecond * t);
        double v = 0.0, norm = 0.0;
        for (int h = 1; h <= harmonics; ++h)
        {
            v += std::sin (2.0 * M_PI * hz * h * t) / h;
            norm += 1.0 / h;
        }
        // Dividing by the sum of the 1/h weights (1 + 1/2 + 1/3 = 1.83 for three harmonics) keeps
        // the sample within the envelope.
        s[i] = (float) (envelope * v / norm);
    }
    return s;
}

void mixInto (std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        a[i] += b[i];
}

} // namespace corvane::test
