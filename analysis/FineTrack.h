#pragma once

#include "FinePitch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace corvane
{

/**
    One tone's fine reading from update to update: the stretch it is read from
    grows while the tone holds still, so that a steady string reads finer the
    longer it rings (noise and a weak first partial pull a short stretch by
    cents), and starts short again when the tone moves (a peg turn, a new pluck
    a little off the old pitch), so that the reading follows within an update.

    Each update reads the shortest stretch first; a reading that leaves the
    shown one by more than the move threshold twice running (or by three times
    that once) is a move. The threshold is `moveCents`, or more where the short
    stretch's own readings scatter more (a weak partial in noise): three times
    their running RMS distance from the shown reading, so noise does not keep
    the stretch short. Plain C++; no allocation (the caller's scratch buffer
    holds the longest stretch).
*/
class FineTrack
{
public:
    static constexpr double moveCents = 6.0;

    struct Stretches
    {
        int shortest = 0, longest = 0; // samples
    };

    void reset() noexcept { *this = {}; }
    double hz() const noexcept { return shown; }

    /** The reading up to sample `end` of `input` (anything with
        copyLatest (end, length, out), at `rate`), searched from `guessHz`
        within `maxShiftHz`; 0, with the track forgotten, when there is no peak
        there; the shown reading unchanged when the samples are not (or no
        longer) in the input. */
    template <typename Input>
    double update (FinePitch& pitch, const Input& input, float* scratch, int64_t end, double rate, double guessHz, Stretches stretches,
                   double maxShiftHz) noexcept
    {
        if (end < stretches.shortest || ! input.copyLatest (end, stretches.shortest, scratch))
            return shown;
        const double quick = pitch.peakHz (scratch, stretches.shortest, rate, guessHz, maxShiftHz);
        if (quick <= 0)
        {
            reset();
            return 0;
        }
        const double away = shown > 0 ? std::abs (1200.0 * std::log2 (quick / shown)) : HUGE_VAL;
        const double threshold = std::max (moveCents, scatterRatio * std::sqrt (scatter));
        const bool moved = shown <= 0 || away > 3 * threshold || (away > threshold && wasAway);
        if (moved)
            since = end - stretches.shortest; // the tone as it is began at most a shortest stretch ago
        else                                  // the scatter of a steady tone's short readings (the source's noise outlives a move)
            scatter += scatterWeight * (std::min (away, threshold) * std::min (away, threshold) - scatter);
        wasAway = ! moved && away > threshold;

        // A tone that has held still for the longest stretch reads it afresh
        // every few updates only: the reading of a second of sound moves little
        // in a hop, and the long stretch is most of the work. A younger tone
        // (a string settling after its pluck) is read at every update.
        const int length = (int) std::clamp<int64_t> (end - since, stretches.shortest, stretches.longest);
        read = false;
        if (length >= stretches.longest && ! moved && ++updatesSinceRead < updatesPerRead)
            return shown;
        updatesSinceRead = 0;
        double hz = quick;
        if (length > stretches.shortest && input.copyLatest (end, length, scratch))
            if (const double steady = pitch.peakHz (scratch, length, rate, quick, maxShiftHz); steady > 0)
                hz = steady;
        read = true;
        shown = hz;
        return shown;
    }

    /** The last update read its stretch afresh (the pitch tracker's last stretch
        is that one); false when it kept the reading before. */
    bool readAfresh() const noexcept { return read; }

private:
    static constexpr double scatterRatio = 3.0, scatterWeight = 0.2;
    static constexpr int updatesPerRead = 5;

    double shown = 0;  // the last reading (0: none)
    int64_t since = 0; // the sample the tone has held still from
    int updatesSinceRead = 0;
    bool read = false;
    double scatter = 0; // running mean square of the short readings' distance from the shown, cents^2
    bool wasAway = false;
};

} // namespace corvane
