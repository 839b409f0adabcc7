#include "StringEvaluator.h"

#include "CandidateGrids.h"

#include <cfloat>
#include <cmath>

namespace corvane
{

void StringEvaluator::build (const std::array<long double, numStrings>& thresholds, int averageLength)
{
    noCalcsInAverage = averageLength;
    stringStates.clear();

    for (int i = 0; i < numStrings; ++i)
    {
        StringState s;
        s.best.stringNominalHz = (int32_t) stringNominalHz[i];
        s.name = stringNames[i];
        s.threshold = thresholds[(size_t) i];
        s.recentOffsets.assign ((size_t) noCalcsInAverage, 0.0L);
        if (adaptive)
            s.adaptiveWindow.assign ((size_t) adaptiveWindowLength, 0.0);
        stringStates.push_back (std::move (s));
    }
}

void StringEvaluator::setAdaptive (bool on)
{
    adaptive = on;
    for (auto& s : stringStates)
    {
        if (on)
            s.adaptiveWindow.assign ((size_t) adaptiveWindowLength, 0.0);
        else
            s.adaptiveWindow.clear();
    }
}

void StringEvaluator::setAdaptiveWindowLength (int length)
{
    adaptiveWindowLength = length;
    if (adaptive)
        for (auto& s : stringStates)
            s.adaptiveWindow.resize ((size_t) length, 0.0);
}

void StringEvaluator::setThresholdForAllStrings (long double value)
{
    for (auto& s : stringStates)
        s.threshold = value;
}

std::array<long double, numStrings> StringEvaluator::currentThresholds() const
{
    std::array<long double, numStrings> t {};
    for (size_t i = 0; i < stringStates.size() && i < t.size(); ++i)
        t[i] = stringStates[i].threshold;
    return t;
}

void StringEvaluator::evaluate (std::vector<GoertzelBin>& readyBins, long double pixelsPerHz, int lowestShownHz)
{
    if (stringStates.size() != (size_t) numStrings)
        return; // only build() makes records, always six

    for (auto& s : stringStates)
    {
        s.best.power = (long double) -DBL_MAX;
        if (adaptive)
        {
            const auto drop = std::min (s.adaptiveWindow.size(), (size_t) candidatesPerString);
            s.adaptiveWindow.erase (s.adaptiveWindow.begin(), s.adaptiveWindow.begin() + (long) drop);
        }
    }

    for (auto& bin : readyBins)
    {
        bin.power = (bin.s2 * bin.s2 + bin.s1 * bin.s1) - bin.coefficient * bin.s2 * bin.s1;

        StringState* owner = nullptr;
        for (auto& s : stringStates)
            if (s.best.stringNominalHz == bin.stringNominalHz)
                owner = &s;
        if (owner == nullptr)
            continue;

        if (adaptive)
            owner->adaptiveWindow.push_back ((double) bin.power);
        if (bin.power > owner->best.power) // strictly: equal powers keep the lower candidate
            owner->best = bin;
    }

    for (auto& s : stringStates)
    {
        if (adaptive)
            updateAdaptiveThreshold (s);
        detect (s, pixelsPerHz, lowestShownHz);
    }
}

void StringEvaluator::updateAdaptiveThreshold (StringState& s) const
{
    const long double n = (long double) adaptiveWindowLength;
    long double sum = 0;
    for (double v : s.adaptiveWindow)
        sum += v;
    const long double mean = sum / n;

    long double squares = 0;
    for (double v : s.adaptiveWindow)
        squares += (v - mean) * (v - mean);
    const long double variance = squares / (n - 1.0L);

    s.threshold = mean + sqrtl (variance);
}

void StringEvaluator::detect (StringState& s, long double pixelsPerHz, int lowestShownHz) const
{
    if (s.best.power < s.threshold)
    {
        s.detected = false;
        if (! s.recentOffsets.empty())
            s.recentOffsets.pop_back();
        return;
    }

    s.detected = true;
    if ((int) s.recentOffsets.size() >= noCalcsInAverage && ! s.recentOffsets.empty())
        s.recentOffsets.pop_back();

    // A typed or measured threshold shows the offset as the tuner always computed
    // it, in single precision; adaptive mode keeps the long double difference.
    const long double offset = adaptive ? s.best.frequency - (long double) s.best.stringNominalHz
                                        : (long double) ((float) s.best.frequency - (float) s.best.stringNominalHz);
    s.recentOffsets.push_front (offset);

    long double sum = 0;
    for (auto v : s.recentOffsets)
        sum += v;
    s.meanOffset = sum / (long double) s.recentOffsets.size();
    s.indicatorX = (double) (float) (((long double) s.best.stringNominalHz + s.meanOffset - lowestShownHz) * pixelsPerHz);
}

} // namespace corvane
