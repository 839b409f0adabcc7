#include "StringEvaluator.h"

#include "CandidateGrids.h"
#include "OvertoneRule.h"
#include "ShownValueAverager.h"

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cmath>

namespace corvane
{

void StringEvaluator::build (const std::array<long double, numStrings>& thresholds, int averageLength, const Tuning& tuning)
{
    noCalcsInAverage = averageLength;
    // The six records are made once and then started over in place, keeping their
    // buffers: a retuning with the same average length allocates nothing (the LV2
    // plug-in retunes inside its audio callback). The labels are a few characters,
    // within a string's own storage.
    stringStates.resize ((size_t) numStrings);

    const auto targets = tuning.targets();
    for (int i = 0; i < numStrings; ++i)
    {
        auto& s = stringStates[(size_t) i];
        auto offsets = std::move (s.recentOffsets);
        auto floors = std::move (s.adaptiveWindow);
        s = StringState {};
        s.recentOffsets = std::move (offsets);
        s.adaptiveWindow = std::move (floors); // restarted by resetFloorHistories below
        s.best.stringIndex = i;
        s.name = tuning.label (i);
        s.targetHz = targets[(size_t) i];
        s.counted = countedCandidates (targets, i);
        s.threshold = thresholds[(size_t) i];
        s.recentOffsets.assign ((size_t) noCalcsInAverage, 0.0L);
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
    humRule.reset();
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

void StringEvaluator::evaluate (std::vector<GoertzelBin>& readyBins, const std::array<long double, numStrings>& secondPartialPowers,
                                long double pixelsPerHz, int lowestShownHz)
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

    std::array<bool, numStrings> counts {};
    if (adaptive)
    {
        updateAdaptiveThresholds (readyBins);
        counts = applyAdaptiveRules (readyBins, secondPartialPowers);
    }
    else
    {
        for (size_t i = 0; i < counts.size(); ++i)
        {
            counts[i] = ! atNeighbourCut (stringStates[i]) && stringStates[i].best.power >= stringStates[i].threshold;
            stringStates[i].overtoneOf = -1;
        }
    }

    for (size_t i = 0; i < counts.size(); ++i)
        show (stringStates[i], counts[i], pixelsPerHz, lowestShownHz);
}

std::array<bool, numStrings> StringEvaluator::applyAdaptiveRules (const std::vector<GoertzelBin>& readyBins,
                                                                  const std::array<long double, numStrings>& secondPartialPowers)
{
    std::array<bool, numStrings> counts {};
    std::array<HumRule::Reading, numStrings> humReadings {};
    for (size_t i = 0; i < counts.size(); ++i)
    {
        const auto& s = stringStates[i];
        counts[i] = ! atNeighbourCut (s) && adaptive::sounds (s.best.power, s.bestIndex, candidatesPerString, s.threshold);
        // A broadband attack lifts the frame's floor over the floor held so far.
        const bool floorRose = frameFloors[i] >= HumRule::onsetRatio * heldFloors[i];
        humReadings[i] = { s.best.frequency, s.best.power, candidateStep (readyBins, (int) i), floorRose };
    }
    humRule.apply (counts, humReadings, humMainsHz);

    std::array<overtones::Reading, numStrings> readings;
    for (size_t i = 0; i < counts.size(); ++i)
        readings[i] = { counts[i], humReadings[i].hz, humReadings[i].power, secondPartialPowers[i] };
    const auto overtoneOf = overtones::explain (readings);
    for (size_t i = 0; i < counts.size(); ++i)
    {
        stringStates[i].overtoneOf = overtoneOf[i];
        counts[i] = counts[i] && overtoneOf[i] < 0;
    }
    return counts;
}

bool StringEvaluator::atNeighbourCut (const StringState& s) noexcept
{
    // A peak where a neighbour's target cuts the grid is the slope of the
    // neighbour's tone, not this string's.
    return (s.counted.cutBelow() && s.bestIndex == s.counted.first) || (s.counted.cutAbove() && s.bestIndex == s.counted.last);
}

long double StringEvaluator::candidateStep (const std::vector<GoertzelBin>& readyBins, int string) const
{
    const int count = binCount[(size_t) string], index = stringStates[(size_t) string].bestIndex;
    if (count < 2 || firstBin[(size_t) string] < 0)
        return 0;
    const auto* bins = readyBins.data() + firstBin[(size_t) string];
    const int below = std::max (index - 1, 0), above = std::min (index + 1, count - 1);
    return (bins[above].frequency - bins[below].frequency) / (long double) (above - below);
}

void StringEvaluator::updateAdaptiveThresholds (const std::vector<GoertzelBin>& readyBins)
{
    long double strongest = 0;
    for (const auto& s : stringStates)
        strongest = std::max (strongest, s.best.power);

    const long double exclusionHz = adaptive::mainLobeBins * binWidthHz;
    frameFloors.fill (0);
    std::array<bool, numStrings> outsideLobe {};
    for (size_t i = 0; i < stringStates.size(); ++i)
    {
        if (binCount[i] == 0)
            continue;
        // A string's candidates are contiguous in the bank (GoertzelBank builds them so).
        assert (firstBin[i] + binCount[i] <= (int) readyBins.size() &&
                readyBins[(size_t) (firstBin[i] + binCount[i] - 1)].stringIndex == (int32_t) i);
        frameFloors[i] =
            adaptive::frameFloor (readyBins.data() + firstBin[i], binCount[i], stringStates[i].bestIndex, exclusionHz, &outsideLobe[i]);
    }

    // Right after a start the first frame may hold a pluck's attack, which lifts
    // that string's own floor: the second-lowest string's floor is the background.
    const long double otherStringsFloor = adaptive::secondLowest (frameFloors);

    // The frame's own floor guards against a background that just grew louder; a
    // frame in which a string stands out as a tone is a pluck or a strum, whose
    // partials lift the floors of the strings around them.
    bool tonalFrame = false;
    for (size_t i = 0; i < stringStates.size(); ++i)
        tonalFrame = tonalFrame || stringStates[i].best.power >= adaptive::tonalRatio * frameFloors[i];
    for (size_t i = 0; i < stringStates.size(); ++i)
    {
        auto& s = stringStates[i];
        if (binCount[i] == 0)
            continue;
        if (s.adaptiveWindow.size() == 0)
            s.adaptiveWindow.pushFirst (frameFloors[i], otherStringsFloor);
        else
            s.adaptiveWindow.push (frameFloors[i]);
        heldFloors[i] = s.adaptiveWindow.floor (medianScratch, outsideLobe[i]);
        s.threshold = adaptive::thresholdFor (heldFloors[i], tonalFrame ? 0 : frameFloors[i], strongest);
    }
}

void StringEvaluator::show (StringState& s, bool counts, long double pixelsPerHz, int lowestShownHz) const
{
    if (! counts)
    {
        s.detected = false;
        shownValue::miss (s.recentOffsets);
        return;
    }

    s.detected = true;
    // A typed or measured threshold shows the offset as the tuner always computed
    // it, in single precision; adaptive mode keeps the long double difference.
    const long double offset = adaptive ? s.best.frequency - s.targetHz : (long double) ((float) s.best.frequency - (float) s.targetHz);
    s.meanOffset = shownValue::add (s.recentOffsets, noCalcsInAverage, offset);
    s.indicatorX = (double) (float) ((s.targetHz + s.meanOffset - lowestShownHz) * pixelsPerHz);
}

} // namespace corvane
