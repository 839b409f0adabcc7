#pragma once

// Shared by the detection tests: how often a string was found over a stretch of
// recorded passes (any record with `start`, `end` in seconds and `detected[s]`).

#include <vector>

namespace corvane::test
{

/** Share of the passes whose frame lies within [from, to] that detected string s;
    -1 when no pass lies within. */
template <typename Pass>
double detectionRate (const std::vector<Pass>& passes, int s, double from, double to)
{
    int inside = 0, detected = 0;
    for (const auto& p : passes)
    {
        if (p.start < from || p.end > to)
            continue;
        ++inside;
        detected += p.detected[(size_t) s] ? 1 : 0;
    }
    return inside == 0 ? -1.0 : (double) detected / inside;
}

} // namespace corvane::test
