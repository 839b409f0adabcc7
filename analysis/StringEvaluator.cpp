#include "StringEvaluator.h"

#include "CandidateGrids.h"

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cmath>

namespace corvane
{

void StringEvaluator::build (const std::array<long double, numStrings>& thresholds, int averageLength, const Tuning& tuning)
{
    noCalcsInAverage = averageLength;
    stringStates.clear();

    const auto targets = tuning.targets();
    for (int i = 0; i < numStrings; ++i)
    {
        StringState s;
        s.best.stringIndex = i;
        s.name = tuning.label (i);
        s.targetHz = targets[(size_t) i];
        s.counted = countedCandidates (targets, i);
        s.threshold = thresholds[(size_t) i];
        s.recentOffsets.assign ((size_t) noCalcsInAverage, 0.0L);
        stringStates.push_back (std::move (s));
    }
    resetFloorHistories();
}

int StringEvaluator::floorFrames() const
{
    const int forTime = (int) std::ceil (adaptive::minimumFloorSeconds * binWidthHz); // frames per second = bin width
    return std::max ({ adaptiveWindowLength / candidatesPerString, adaptive::minimumFloorFrames, forTime });
}

void StringEvaluator::setBinWidth (long double hz)
{
    if (hz == binWidthHz)
        return;
    binWidthHz = hz;
    resetFloorHistories();
}

void StringEvaluator::resetFloorHistories()
{
    const int frames = adaptive ? floorFrames() : 0;
    for (auto& s : stringStates)
        s.adaptiveWindow.reset (frames);
    medianScratch.assign ((size_t) frames, 0.0L);
}

void StringEvaluator::setAdaptive (bool on)
{
    adaptive = on;
    resetFloorHistories();
}

void StringEvaluator::setAdaptiveWindowLength (int length)
{
    adaptiveWindowLength = length;
    resetFloorHistories();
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
    assert (stringStates.size() == (size_t) numStrings); // only build() makes records, always six
    if (stringStates.size() != (size_t) numStrings)
        return;

    for (auto& s : stringStates)
        s.best.power = (long double) -DBL_MAX;
    firstBin.fill (-1);
    binCount.fill (0);

    for (int b = 0; b < (int) readyBins.size(); ++b)
    {
        auto& bin = readyBins[(size_t) b];
        bin.power = (bin.s2 * bin.s2 + bin.s1 * bin.s1) - bin.coefficient * bin.s2 * bin.s1;

        const int owner = bin.stringIndex;
        if (owner < 0 || owner >= numStrings)
            continue;

        auto& s = stringStates[(size_t) owner];
        if (firstBin[(size_t) owner] < 0)
            firstBin[(size_t) owner] = b;
        const int index = binCount[(size_t) owner]++;
        const bool counts = index >= s.counted.first && index <= s.counted.last;
        if (counts && bin.power > s.best.power) // strictly: equal powers keep the lower candidate
        {
            s.best = bin;
            s.bestIndex = index;
        }
    }

    if (adaptive)
        updateAdaptiveThresholds (readyBins);

    for (auto& s : stringStates)
        detect (s, pixelsPerHz, lowestShownHz);
}

void StringEvaluator::updateAdaptiveThresholds (const std::vector<GoertzelBin>& readyBins)
{
    long double strongest = 0;
    for (const auto& s : stringStates)
        strongest = std::max (strongest, s.best.power);

    const long double exclusionHz = adaptive::mainLobeBins * binWidthHz;
    for (size_t i = 0; i < stringStates.size(); ++i)
    {
        auto& s = stringStates[i];
        if (binCount[i] == 0)
            continue;
        // A string's candidates are contiguous in the bank (GoertzelBank builds them so).
        assert (firstBin[i] + binCount[i] <= (int) readyBins.size() && readyBins[(size_t) (firstBin[i] + binCount[i] - 1)].stringIndex == s.best.stringIndex);
        s.adaptiveWindow.push (adaptive::frameFloor (readyBins.data() + firstBin[i], binCount[i], s.bestIndex, exclusionHz));
        s.threshold = adaptive::thresholdFor (s.adaptiveWindow.median (medianScratch), strongest);
    }
}

void StringEvaluator::detect (StringState& s, long double pixelsPerHz, int lowestShownHz) const
{
    // A peak where a neighbour's target cuts the grid is the slope of the
    // neighbour's tone, not this string's.
    const bool atCut = (s.counted.cutBelow() && s.bestIndex == s.counted.first) || (s.counted.cutAbove() && s.bestIndex == s.counted.last);
    const bool sounding = ! atCut && (adaptive ? adaptive::sounds (s.best.power, s.bestIndex, candidatesPerString, s.threshold) : s.best.power >= s.threshold);
    if (! sounding)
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
    const long double offset = adaptive ? s.best.frequency - s.targetHz
                                        : (long double) ((float) s.best.frequency - (float) s.targetHz);
    s.recentOffsets.push_front (offset);

    long double sum = 0;
    for (auto v : s.recentOffsets)
        sum += v;
    s.meanOffset = sum / (long double) s.recentOffsets.size();
    s.indicatorX = (double) (float) ((s.targetHz + s.meanOffset - lowestShownHz) * pixelsPerHz);
}

} // namespace corvane
