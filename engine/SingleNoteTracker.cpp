#include "SingleNoteTracker.h"

#include <algorithm>
#include <cmath>

namespace corvane
{

void SingleNoteTracker::configure (double inputRate)
{
    estimator.configure (inputRate);
    window.assign ((size_t) estimator.windowLength(), 0.0f);
    hop = std::max (1, (int) std::lround (hopSeconds * inputRate));
    nextHopEnd = estimator.windowLength();
    rule.reset();
}

void SingleNoteTracker::update (const SingleNoteInput& input, int64_t end) noexcept
{
    lastHops = 0;
    if (window.empty())
        return;
    const int64_t written = end >= 0 ? std::min (end, input.written()) : input.written();
    if (written < nextHopEnd - hop) // the input restarted (a new rate or a reset)
        nextHopEnd = estimator.windowLength();

    const int64_t catchUpHops = (int64_t) std::ceil (catchUpSeconds / hopSeconds);
    if (written >= nextHopEnd + catchUpHops * hop)
        nextHopEnd += (written - nextHopEnd) / hop * hop - (catchUpHops - 1) * hop;

    for (; nextHopEnd <= written; nextHopEnd += hop, ++lastHops)
    {
        if (input.copyLatest (nextHopEnd, (int) window.size(), window.data()))
            rule.addEstimate (estimator.estimate (window.data()));
    }
}

} // namespace corvane
