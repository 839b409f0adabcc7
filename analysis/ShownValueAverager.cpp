/*
 * Keeps a caller-owned vector as a moving mean: add() takes a reading, miss() lets the history run
 * down.
 */
#include "ShownValueAverager.h"

#include <algorithm>

namespace corvane::shownValue
{

long double add (std::vector<long double>& recent, int length, long double offset)
{
    if (! recent.empty())
    {
        // With 0.10 and 0.20 held, a reading of 0.34 joins them; 0.36 clears them and is the mean
        // alone.
        const auto [lowest, highest] = std::minmax_element (recent.begin(), recent.end());
        if (offset < *lowest - restartMarginHz || offset > *highest + restartMarginHz)
            recent.clear();
    }
    while (! recent.empty() && (int) recent.size() >= length)
        recent.pop_back();
    recent.insert (recent.begin(), offset); // within the capacity build() gave it

    long double sum = 0;
    for (auto v : recent)
        sum += v;
    return sum / (long double) recent.size();
}

void miss (std::vector<long double>& recent)
{
    if (! recent.empty())
        recent.pop_back();
}

} // namespace corvane::shownValue
