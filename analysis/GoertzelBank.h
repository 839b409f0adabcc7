#pragma once

#include "Tuning.h"

#include <cstddef>
#include <cstdint>
#include <vector>

/** One candidate filter: a Goertzel recurrence tuned to one frequency of a string's grid. */
struct GoertzelBin
{
    int32_t stringIndex = 0;     // the string this candidate belongs to (0..5)
    float xPosition = 0.0f;      // display column of the candidate
    long double frequency = 0;   // Hz
    long double coefficient = 0; // 2 cos (2 pi frequency / analysis rate)
    long double s1 = 0;          // latest output (at the end of the last frame, see GoertzelBank::publishStates)
    long double s2 = 0;          // previous output
    long double power = 0;       // power of the last completed frame
};

namespace corvane
{

/** The 756 candidate filters of the six strings (string 0's 126 bins first). */
class GoertzelBank
{
public:
    /** Creates the bins around the strings' targets, or updates them in place when
        they exist (no allocation then); states are cleared. */
    void build (double analysisRate, long double pixelsPerHz, int lowestShownHz, const StringTargets& targets = Tuning {}.targets());

    /** Clears s1, s2 and power of every bin (start of a new frame). */
    void clearStates() noexcept;

    /** Advances every filter (the candidates and the probes) by `count` analysis
        samples: s0 = x + (c s1 - s2), in double, several filters at a time (see
        advanceStates in the .cpp). The bins' own s1 and s2 are brought up to date
        by publishStates() only. */
    void advance (const double* x, int count) noexcept;

    /** Copies the running states into the bins' and probes' s1 and s2, where the
        evaluation reads them (at the end of a frame). */
    void publishStates() noexcept;

    /** Tunes probe `i` to `hz` for the frames this bank is filled with from now on;
        0 Hz (or a frequency at or above half the analysis rate) switches it off. */
    void tuneProbe (size_t i, long double hz, double analysisRate) noexcept;

    /** Power of probe `i` in the last completed frame; 0 while it is off. */
    long double probePower (size_t i) const noexcept;

    std::vector<GoertzelBin> bins;

    /** One extra filter per string, outside the grids, that the analysis tunes to
        the second partial of the string's latest reading (numStrings of them,
        frequency 0 while off). */
    std::vector<GoertzelBin> probes;

    static long double coefficientFor (long double frequency, double analysisRate);

private:
    /** Filters advanced together: the compiler keeps their states in vector
        registers, and enough of them are in flight to hide the latency of one
        recurrence step. */
    static constexpr size_t filtersPerGroup = 24;

    /** The running states of every bin then every probe, in structure-of-arrays
        form, padded with silent filters to whole groups. */
    std::vector<double> coefficients, states1, states2;

    void setStateCoefficient (size_t filter, long double coefficient) noexcept;
};

} // namespace corvane
