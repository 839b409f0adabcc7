/*
 * Computes repeatable test signals as float vectors, working in double and narrowing at the end.
 * Makers that sum several partials divide by the sum of the partial weights, so the requested
 * amplitude bounds the result. The noise makers fill a buffer from a seeded generator, then share
 * one scaling step that measures the whole buffer and sets its RMS. Levels in dB become plain
 * factors through one conversion, and finished buffers can be layered by adding in place.
 */
#include "TestSignals.h"

#include <cmath>
#include <random>

namespace corvane::test
{

std::vector<float> sine (double hz, double sampleRate, double seconds, double amplitude, double phase)
{
    // A fraction of a sample is dropped: 0.0101 s at 1000 Hz gives 10 samples. The product must
    // not be negative.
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
        // The weights 1/h sum to norm, 1.8333 for three harmonics, so v / norm stays within -1 to
        // 1. harmonics must be at least 1, or this divides 0 by 0.
        s[i] = (float) (envelope * v / norm);
    }
    return s;
}

std::vector<float> guitarPluck (double hz, double sampleRate, double seconds, const std::vector<double>& partials, double amplitude,
                                double decayPerSecond, unsigned seed, double inharmonicity)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> phaseOf (0.0, 2.0 * M_PI);
    std::vector<double> phases (partials.size());
    double norm = 0;
    for (size_t h = 0; h < partials.size(); ++h)
    {
        phases[h] = phaseOf (random);
        norm += partials[h];
    }
    std::vector<float> s ((size_t) (seconds * sampleRate));
    for (size_t i = 0; i < s.size(); ++i)
    {
        const double t = (double) i / sampleRate;
        double v = 0.0;
        for (size_t h = 0; h < partials.size(); ++h)
        {
            const double n = (double) (h + 1);
            const double partialHz = hz * n * std::sqrt (1.0 + inharmonicity * n * n);
            // At decayPerSecond 1.5 the fourth partial decays at 3 per second, twice the rate of
            // the first.
            v += partials[h] * std::exp (-decayPerSecond * std::sqrt (n) * t) * std::sin (2.0 * M_PI * partialHz * t + phases[h]);
        }
        s[i] = (float) (amplitude * v / norm);
    }
    return s;
}

const std::vector<double>& weakFundamental()
{
    static const std::vector<double> levels { 0.1, 1.0, 0.7, 0.5, 0.3, 0.2 };
    return levels;
}

double fromDbfs (double dbfs)
{
    return std::pow (10.0, dbfs / 20.0);
}

namespace
{
std::vector<float> scaledToRms (std::vector<double> v, double rmsDbfs)
{
    double squares = 0;
    for (double x : v)
        squares += x * x;
    // Empty or silent input takes gain 0, which avoids a division by zero. Otherwise noise
    // measuring RMS 2 with a target of -20 dBFS gets 0.1 / 2 = 0.05. Only the RMS is fixed, so
    // single samples may pass full scale.
    const double gain = v.empty() || squares == 0 ? 0.0 : fromDbfs (rmsDbfs) / std::sqrt (squares / (double) v.size());
    std::vector<float> out (v.size());
    for (size_t i = 0; i < v.size(); ++i)
        out[i] = (float) (v[i] * gain);
    return out;
}
} // namespace

std::vector<float> whiteNoise (double sampleRate, double seconds, double rmsDbfs, unsigned seed)
{
    std::mt19937 random (seed);
    std::normal_distribution<double> gauss;
    std::vector<double> v ((size_t) (seconds * sampleRate));
    for (auto& x : v)
        x = gauss (random);
    return scaledToRms (std::move (v), rmsDbfs);
}

std::vector<float> pinkNoise (double sampleRate, double seconds, double rmsDbfs, unsigned seed)
{
    // White noise through Paul Kellet's economy 1/f filter (within 0.5 dB above 9 Hz at 44.1 kHz).
    std::mt19937 random (seed);
    std::normal_distribution<double> gauss;
    std::vector<double> v ((size_t) (seconds * sampleRate));
    double b0 = 0, b1 = 0, b2 = 0;
    for (auto& x : v)
    {
        const double w = gauss (random);
        // b0, b1 and b2 carry the filter's memory from sample to sample, so the samples must be
        // made in order.
        b0 = 0.99765 * b0 + w * 0.0990460;
        b1 = 0.96300 * b1 + w * 0.2965164;
        b2 = 0.57000 * b2 + w * 1.0526913;
        x = b0 + b1 + b2 + w * 0.1848;
    }
    return scaledToRms (std::move (v), rmsDbfs);
}

std::vector<float> hum (double mainsHz, double sampleRate, double seconds, double peakDbfs)
{
    std::vector<float> s ((size_t) (seconds * sampleRate));
    // The divisor 11/6 is the sum of the harmonic weights and so a ceiling for v: -20 dBFS gives a
    // = 0.1 / 1.8333, about 0.0545.
    const double a = fromDbfs (peakDbfs) / (1.0 + 1.0 / 2 + 1.0 / 3);
    for (size_t i = 0; i < s.size(); ++i)
    {
        const double t = (double) i / sampleRate;
        double v = 0;
        for (int h = 1; h <= 3; ++h)
            v += std::sin (2.0 * M_PI * mainsHz * h * t) / h;
        s[i] = (float) (a * v);
    }
    return s;
}

void mixInto (std::vector<float>& a, const std::vector<float>& b)
{
    // Stops at the shorter buffer; a keeps its length.
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        a[i] += b[i];
}

} // namespace corvane::test
