#include "AdaptiveThreshold.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace corvane::adaptive
{

long double frameFloor (const GoertzelBin* bins, int count, int bestIndex, long double exclusionHz, bool* outsideLobe) noexcept
{
    const long double centre = bins[bestIndex].frequency;
    std::array<long double, maxCandidates> powers;
    int outside = 0;
    for (int i = 0; i < count && outside < maxCandidates; ++i)
        if (std::fabs (bins[i].frequency - centre) > exclusionHz)
            powers[(size_t) outside++] = bins[i].power;

    const bool enoughOutside = outside >= minimumFloorCandidates || (outside > 0 && outside == count);
    if (outsideLobe != nullptr)
        *outsideLobe = enoughOutside;
    if (enoughOutside)
    {
        // The median, not the mean: a neighbouring string's overtone leaking into
        // one end of the grid must not lift the whole floor. The power of
        // background noise in a filter is exponentially distributed, whose mean
        // is its median divided by ln 2: so the floor keeps the scale of a mean.
        const auto middle = powers.begin() + outside / 2;
        std::nth_element (powers.begin(), middle, powers.begin() + outside);
        return *middle / ln2;
    }

    // Too few outside the main lobe: the mean of the candidates farthest from the
    // strongest, taken from whichever end of the sorted grid lies farther each
    // time. They are neighbours, not a sample of the background: no median.
    long double sum = 0;
    int low = 0, high = count - 1;
    const int wanted = std::min (minimumFloorCandidates, count);
    for (int taken = 0; taken < wanted; ++taken)
    {
        const bool lowIsFarther = centre - bins[low].frequency >= bins[high].frequency - centre;
        sum += lowIsFarther ? bins[low++].power : bins[high--].power;
    }
    return wanted > 0 ? sum / (long double) wanted : 0;
}

void FloorHistory::reset (int frames)
{
    values.assign ((size_t) std::max (frames, 0), 0.0L);
    next = 0;
    count = 0;
    lowest = 0;
}

void FloorHistory::push (long double floor) noexcept
{
    if (values.empty())
        return;
    lowest = count == 0 ? floor : std::min (lowest, floor);
    values[(size_t) next] = floor;
    next = (next + 1) % (int) values.size();
    count = std::min (count + 1, (int) values.size());
}

void FloorHistory::pushFirst (long double floor, long double lowestToStartFrom) noexcept
{
    push (floor);
    lowest = std::min (floor, lowestToStartFrom);
}

long double FloorHistory::floor (std::vector<long double>& scratch, bool outsideLobe) const noexcept
{
    return isFull() || ! outsideLobe ? median (scratch) : coldStartMargin * lowest;
}

long double secondLowest (std::array<long double, 6> floors) noexcept
{
    std::nth_element (floors.begin(), floors.begin() + 1, floors.end());
    return floors[1];
}

long double FloorHistory::median (std::vector<long double>& scratch) const noexcept
{
    if (count == 0 || scratch.size() < (size_t) count)
        return 0;
    // The ring's filled part is its first `count` slots until it wraps, then all.
    std::copy (values.begin(), values.begin() + count, scratch.begin());
    const auto middle = scratch.begin() + count / 2;
    std::nth_element (scratch.begin(), middle, scratch.begin() + count);
    return *middle;
}

long double thresholdFor (long double floor, long double frameFloor, long double strongestPower) noexcept
{
    return std::max ({ floorRatio * floor, frameFloorRatio * frameFloor, strongestPower / spreadRatio });
}

bool sounds (long double power, int bestIndex, int candidates, long double threshold) noexcept
{
    const bool atGridEdge = bestIndex == 0 || bestIndex == candidates - 1; // energy from outside the range
    return ! atGridEdge && power > 0 && power >= threshold;
}

} // namespace corvane::adaptive
