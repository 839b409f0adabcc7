#include "CandidateGrids.h"

#include <cmath>
#include <vector>

namespace corvane
{

namespace
{
// Offsets from the grid base (target - 13 Hz), in tenths of a hertz.
std::vector<int> offsetsInTenths()
{
    std::vector<int> t;
    for (int v = 0; v <= 30; v += 10)
        t.push_back (v); // b .. b+3, 1 Hz
    for (int v = 35; v <= 80; v += 5)
        t.push_back (v); // b+3.5 .. b+8, 0.5 Hz
    for (int v = 81; v <= 180; v += 1)
        t.push_back (v); // b+8.1 .. b+18, 0.1 Hz
    for (int v = 185; v <= 230; v += 5)
        t.push_back (v); // b+18.5 .. b+23, 0.5 Hz
    for (int v = 240; v <= 250; v += 10)
        t.push_back (v); // b+24, b+25
    return t;
}

std::array<long double, candidatesPerString> makeOffsets()
{
    const auto tenths = offsetsInTenths();
    std::array<long double, candidatesPerString> offsets {};
    const long long baseTenths = (long long) (10.0L * gridLowestOffsetHz);
    for (size_t i = 0; i < offsets.size(); ++i)
        offsets[i] = (long double) (baseTenths + tenths[i]) / 10.0L; // an exact integer divided once: the nearest long double
    return offsets;
}
} // namespace

const std::array<long double, candidatesPerString>& candidateOffsets()
{
    static const auto offsets = makeOffsets();
    return offsets;
}

CountedCandidates countedCandidates (const StringTargets& targets, int s)
{
    const auto& offsets = candidateOffsets();
    const auto counts = [&] (int k) {
        const long double f = targets[(size_t) s] + offsets[(size_t) k];
        const long double own = std::fabs (f - targets[(size_t) s]);
        for (int other = 0; other < numStrings; ++other)
            if (std::fabs (f - targets[(size_t) other]) < own)
                return false;
        return true;
    };

    CountedCandidates c;
    while (c.first < targetCandidateIndex && ! counts (c.first))
        ++c.first;
    while (c.last > targetCandidateIndex && ! counts (c.last))
        --c.last;
    return c;
}

} // namespace corvane
