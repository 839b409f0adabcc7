/*
 * Steps a window along the decimated input one hop at a time and gives the rule each period
 * estimate in time order. `nextHopEnd` persists between calls, so an update resumes where the last
 * one stopped; before configure() the windows are empty and update() does nothing.
 */
#include "SingleNoteTracker.h"

#include <algorithm>
#include <cmath>

namespace corvane
{

void SingleNoteTracker::configure (double inputRate)
{
    estimator.configure (inputRate);
    for (auto& w : windows)
        w.assign ((size_t) estimator.windowLength(), 0.0f);
    hop = std::max (1, (int) std::lround (hopSeconds * inputRate));
    nextHopEnd = estimator.windowLength();
    rule.reset();
}

void SingleNoteTracker::update (const SingleNoteInput& input, int64_t end) noexcept
{
    lastHops = 0;
    if (windows[0].empty())
        return;
    const int64_t written = end >= 0 ? std::min (end, input.written()) : input.written();
    if (written < nextHopEnd - hop) // the input restarted (a new rate or a reset)
        nextHopEnd = estimator.windowLength();

    const int64_t catchUpHops = (int64_t) std::ceil (catchUpSeconds / hopSeconds);
    // Skips whole hops, so the spacing holds. With a hop of 80, a limit of 5 and 1000 samples
    // waiting, the end moves by 960 - 320 = 640, leaving five hops.
    if (written >= nextHopEnd + catchUpHops * hop)
        nextHopEnd += (written - nextHopEnd) / hop * hop - (catchUpHops - 1) * hop;

    // Hops are estimated two at a time (one transform pair for both), in order.
    int copied = 0;
    for (; nextHopEnd <= written; nextHopEnd += hop, ++lastHops)
    {
        auto& w = windows[(size_t) copied];
        // A refused copy gives the rule nothing; the next hop reuses its slot.
        if (input.copyLatest (nextHopEnd, (int) w.size(), w.data()) && ++copied == 2)
        {
            PeriodEstimate first, second;
            estimator.estimatePair (windows[0].data(), windows[1].data(), first, second);
            rule.addEstimate (first);
            rule.addEstimate (second);
            copied = 0;
        }
    }
    if (copied == 1)
        rule.addEstimate (estimator.estimate (windows[0].data()));
}

} // namespace corvane
