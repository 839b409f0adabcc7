#pragma once

#include "GoertzelBank.h"
#include "GuitarStrings.h"

#include <array>
#include <deque>
#include <string>
#include <vector>

/** One string's analysis record, updated once per analysis pass. */
struct StringState
{
    GoertzelBin best;                       // strongest candidate of the last pass
    std::string name;                       // "E2" ..
    long double threshold = 0;              // minimum power for a detection
    bool detected = false;                  // the last pass detected the string
    bool indicatorShown = false;            // the display draws a live indicator
    std::deque<long double> recentOffsets;  // offsets of the latest detections, newest first
    long double meanOffset = 0;             // off-tune value in Hz
    double indicatorX = 0;                  // display column of the indicator
    std::vector<double> adaptiveWindow;     // candidate powers of the latest passes (adaptive mode)
};

namespace corvane
{

/**
    Turns the candidate powers of each completed frame into per-string detections
    and averaged off-tune values.

    In fixed mode each string's threshold is whatever it was given (typed, measured
    or kept from adaptive mode). In adaptive mode the threshold of a string is the
    mean plus one standard deviation of its candidate powers over the latest frames.
    Plain C++, run by the analysis pass (under the engine's analysis lock) or by the
    offline analyser.
*/
class StringEvaluator
{
public:
    /** Rebuilds the six records: averages start from `noCalcsInAverage` zeros. */
    void build (const std::array<long double, numStrings>& thresholds, int noCalcsInAverage);

    /** One pass over the bins of a completed frame: fills each bin's power and
        updates the records. */
    void evaluate (std::vector<GoertzelBin>& readyBins, long double pixelsPerHz, int lowestShownHz);

    /** Adaptive mode on: every window gets `adaptiveWindowLength` zeros; off: emptied. */
    void setAdaptive (bool on);
    bool isAdaptive() const { return adaptive; }

    /** Window length in powers (126 per frame); resizes live windows in adaptive mode. */
    void setAdaptiveWindowLength (int length);
    int getAdaptiveWindowLength() const { return adaptiveWindowLength; }

    void setThresholdForAllStrings (long double value);
    std::array<long double, numStrings> currentThresholds() const;

    std::vector<StringState> stringStates;

private:
    void updateAdaptiveThreshold (StringState& s) const;
    void detect (StringState& s, long double pixelsPerHz, int lowestShownHz) const;

    bool adaptive = false;
    int adaptiveWindowLength = 378;
    int noCalcsInAverage = 1;
};

} // namespace corvane
