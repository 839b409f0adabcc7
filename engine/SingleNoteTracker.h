#pragma once

#include "SingleNoteInput.h"
#include "analysis/PeriodEstimator.h"
#include "analysis/SingleNoteRule.h"

#include <array>
#include <cstdint>
#include <vector>

namespace corvane
{

/**
    The analysis side of the single-note reading: every `hopSeconds` of the
    input's ring gets one period estimate (of the window ending there), fed to
    the rule that the pass then asks. A pass estimates the hops since the
    previous one, but only the latest `catchUpSeconds` of them: the rule reads
    no further back (SingleNoteRule::averagedEstimates), and an estimate costs
    about 15 us, which the plug-in spends on the host's audio thread.

    Runs under the analysis pass (the engine's analysis lock, or the offline
    analyser's thread); configure() allocates, update() does not.
*/
class SingleNoteTracker
{
public:
    static constexpr double hopSeconds = 0.010;
    static constexpr double catchUpSeconds = SingleNoteRule::averagedEstimates * hopSeconds;

    /** Estimator and window for the input's decimated rate; forgets every estimate. */
    void configure (double inputRate);

    /** Estimates every hop the input completed since the last call, up to its
        decimated sample `end` (all it holds when negative). */
    void update (const SingleNoteInput& input, int64_t end = -1) noexcept;

    /** Hops estimated by the last update(). */
    int hopsLastUpdate() const { return lastHops; }

    PeriodEstimator estimator;
    SingleNoteRule rule;

private:
    std::array<std::vector<float>, 2> windows; // the hops estimated together
    int hop = 80;
    int64_t nextHopEnd = 0;
    int lastHops = 0;
};

} // namespace corvane
