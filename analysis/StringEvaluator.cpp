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
    measure (readyBins, secondPartialPowers);
    finish (pixelsPerHz, lowestShownHz);
}

std::array<overtones::ShownString, numStrings> StringEvaluator::measure (std::vector<GoertzelBin>& readyBins,
                                                                         const std::array<long double, numStrings>& secondPartialPowers,
                                                                         const InputFloor* input)
{
    std::array<overtones::ShownString, numStrings> shown {};
    counts.fill (false);
    assert (stringStates.size() == (size_t) numStrings); // only build() makes records, always six
    if (stringStates.size() != (size_t) numStrings)
        return shown;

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
        const bool counted = index >= s.counted.first && index <= s.counted.last;
        if (index == s.counted.first)
            gridLowHz[(size_t) owner] = bin.frequency;
        if (index == s.counted.last)
            gridHighHz[(size_t) owner] = bin.frequency;
        if (counted && bin.power > s.best.power) // strictly: equal powers keep the lower candidate
        {
            s.best = bin;
            s.bestIndex = index;
        }
    }

    if (adaptive)
    {
        updateAdaptiveThresholds (readyBins);
        counts = applyAdaptiveRules (readyBins, secondPartialPowers, input);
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
    {
        if (counts[i])
            shown[i] = shownString (i);
    }
    return shown;
}

overtones::ShownString StringEvaluator::shownString (size_t i) const
{
    const auto& s = stringStates[i];
    return { s.best.frequency, gridLowHz[i], gridHighHz[i] };
}

void StringEvaluator::finish (long double pixelsPerHz, int lowestShownHz, const ClearNote& note)
{
    if (stringStates.size() != (size_t) numStrings)
        return;

    besidePartial.fill (false);
    if (note.hz > 0 && note.fading)
    {
        watchedNote = -1;
        playedOverNote.fill (false);
        for (size_t i = 0; i < counts.size(); ++i)
        {
            const auto shown = shownString (i);
            const bool slopeOnly = (int) i != note.string || note.hz < shown.gridLowHz || note.hz > shown.gridHighHz;
            if (counts[i] && slopeOnly && overtones::onMultipleOfNote (shown, note.hz, overtones::notePartialCents, leakHz()))
            {
                counts[i] = false;
                stringStates[i].overtoneOf = note.string;
            }
        }
    }
    else if (note.hz > 0)
    {
        // A pluck over the note counts only once the note was shown in the pass
        // before: in its first pass every string on its partials has just risen.
        const bool watchedBefore = note.note == watchedNote;
        if (! watchedBefore)
            playedOverNote.fill (false);
        watchedNote = note.note;
        const auto& noteString = stringStates[(size_t) note.string];
        const bool noteReplucked = noteString.best.power >= onsetRatio * lastPowers[(size_t) note.string];
        const bool noteStringCounts = counts[(size_t) note.string];
        for (size_t i = 0; i < counts.size(); ++i)
        {
            if (! counts[i])
                continue;
            const auto shown = shownString (i);
            const auto& partner = note.partners[i];
            if (partner.looked)
            {
                // The resolver told a tone of the string's own from the partial:
                // that tone is the string's reading.
                if (partner.ownHz > 0)
                {
                    stringStates[i].best.frequency = partner.ownHz;
                    besidePartial[i] = true;
                    continue;
                }
            }
            else
            {
                // The note's own string reads the note, unless the note lies
                // outside its grid: then the string shows only the note's slope.
                const bool outsideGrid = note.hz < shown.gridLowHz || note.hz > shown.gridHighHz;
                const bool ownStringPartial = (int) i == note.string && std::round (shown.hz / note.hz) >= 2;
                const bool onNote = (int) i != note.string || outsideGrid || ownStringPartial;
                const long double tolerance = ownStringPartial ? overtones::ownStringPartialCents : overtones::notePartialCents;
                if (! onNote || ! overtones::onMultipleOfNote (shown, note.hz, tolerance, leakHz()))
                    continue;
                // An octave string is the note's second partial however strong. A
                // higher partial is left to explain() while the note's own string
                // reads it (that rule weighs the partial against the note, so a
                // string played with it stays shown); for a far-off note that no
                // string reads, explain() has nothing to weigh it against.
                const bool octave = std::round (shown.hz / note.hz) == 2;
                if (! octave && (int) i != note.string && noteStringCounts)
                    continue;
            }
            const bool onset = watchedBefore && (int) i != note.string && ! noteReplucked && lastPowers[i] > 0 &&
                stringStates[i].best.power >= onsetRatio * lastPowers[i];
            playedOverNote[i] = playedOverNote[i] || onset;
            if (playedOverNote[i])
                continue;
            counts[i] = false;
            stringStates[i].overtoneOf = note.string;
        }
    }
    else
    {
        watchedNote = -1;
        playedOverNote.fill (false);
    }

    for (size_t i = 0; i < counts.size(); ++i)
    {
        lastPowers[i] = std::max (stringStates[i].best.power, 0.0L);
        show (stringStates[i], counts[i], pixelsPerHz, lowestShownHz);
    }
}

std::array<bool, numStrings> StringEvaluator::applyAdaptiveRules (const std::vector<GoertzelBin>& readyBins,
                                                                  const std::array<long double, numStrings>& secondPartialPowers,
                                                                  const InputFloor* input)
{
    std::array<bool, numStrings> counts {}; // this pass's, local
    std::array<HumRule::Reading, numStrings> humReadings {};
    for (size_t i = 0; i < counts.size(); ++i)
    {
        const auto& s = stringStates[i];
        counts[i] = ! atNeighbourCut (s) && adaptive::sounds (s.best.power, s.bestIndex, candidatesPerString, s.threshold);
        if (counts[i] && input != nullptr && input->isRemnant ((double) s.best.frequency, (double) s.best.power))
            counts[i] = false;
        // A broadband attack lifts the frame's floor over the floor held so far.
        const bool floorRose = frameFloors[i] >= HumRule::onsetRatio * heldFloors[i];
        const bool atGridEnd = s.bestIndex == s.counted.first || s.bestIndex == s.counted.last;
        humReadings[i] = { s.best.frequency, s.best.power, candidateStep (readyBins, (int) i), floorRose, atGridEnd };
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
