#pragma once

#include "StringEvaluator.h"

#include <array>
#include <vector>

namespace corvane
{

/**
    Measures the room's background sound over passesPerMeasurement (100) analysis
    passes: each pass records every string's strongest candidate power; at the end
    each string's threshold is the mean plus one standard deviation of its values.
*/
class BackgroundMeasurement
{
public:
    static constexpr unsigned passesPerMeasurement = 100;

    /** Starts (or restarts) a measurement, discarding collected values. */
    void start();
    bool isRunning() const { return running; }
    unsigned getPassCount() const { return passCount; }

    /** Fraction done before this pass is recorded: 0.00 .. 0.99. */
    double progressBeforeStep() const { return passCount / (double) passesPerMeasurement; }

    /** Records one pass. Returns true when this pass completed the measurement;
        `thresholds` then holds the new per-string thresholds. */
    bool step (const std::vector<StringState>& states, std::array<long double, numStrings>& thresholds);

private:
    bool running = false;
    unsigned passCount = 0;
    std::vector<std::vector<long double>> samples;
    const long double varianceDivisor = (long double) (passesPerMeasurement - 1); // the sample variance
};

} // namespace corvane
