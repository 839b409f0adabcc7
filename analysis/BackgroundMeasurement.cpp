/*
 * Gathers one power per string from each step() after start(), then on the last pass reduces them
 * to thresholds and goes idle.
 */
#include "BackgroundMeasurement.h"

#include <cmath>

namespace corvane
{

void BackgroundMeasurement::start()
{
    samples.assign ((size_t) numStrings, {});
    for (auto& s : samples)
        s.reserve (passesPerMeasurement);
    passCount = 0;
    running = true;
}

bool BackgroundMeasurement::step (const std::vector<StringState>& states, std::array<long double, numStrings>& thresholds)
{
    if (! running)
        return false;

    for (size_t i = 0; i < samples.size() && i < states.size(); ++i)
        samples[i].push_back (states[i].best.power);

    // The count rises before the comparison, so calls 1 to 99 return here and the hundredth goes
    // on to the statistics.
    if (++passCount <= passesPerMeasurement - 1)
        return false;

    for (size_t i = 0; i < samples.size(); ++i)
    {
        long double sum = 0;
        for (auto v : samples[i])
            sum += v;
        const long double mean = sum / (long double) passesPerMeasurement;

        long double squares = 0;
        for (auto v : samples[i])
            squares += (v - mean) * (v - mean);

        thresholds[i] = mean + sqrtl (squares / varianceDivisor);
    }

    // Until start() runs again, step() returns false and leaves thresholds untouched.
    samples.clear();
    running = false;
    passCount = 0;
    return true;
}

} // namespace corvane
