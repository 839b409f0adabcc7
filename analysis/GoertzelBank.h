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
    long double s1 = 0;          // latest output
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
        samples: s0 = x + (c s1 - s2). Each bin's state stays in registers across
        the samples (80-bit, as in memory), so the result is the same as one sample
        at a time, but the slow long double loads and stores happen once per bin and
        batch. */
    void advance (const long double* x, int count) noexcept
    {
        advanceBins (bins.data(), bins.size(), x, count);
        advanceBins (probes.data(), probes.size(), x, count);
    }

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
    static void advanceBins (GoertzelBin* bins, size_t n, const long double* x, int count) noexcept
    {
        // Two bins at a time: their recurrences are independent, so the FPU
        // works on one while the other's multiply is still in flight.
        size_t b = 0;
        for (; b + 2 <= n; b += 2)
        {
            auto& p = bins[b];
            auto& q = bins[b + 1];
            const long double cp = p.coefficient, cq = q.coefficient;
            long double p1 = p.s1, p2 = p.s2, q1 = q.s1, q2 = q.s2;
            for (int i = 0; i < count; ++i)
            {
                const long double p0 = x[i] + (cp * p1 - p2);
                const long double q0 = x[i] + (cq * q1 - q2);
                p2 = p1;
                p1 = p0;
                q2 = q1;
                q1 = q0;
            }
            p.s1 = p1;
            p.s2 = p2;
            q.s1 = q1;
            q.s2 = q2;
        }
        for (; b < n; ++b)
        {
            auto& bin = bins[b];
            const long double c = bin.coefficient;
            long double s1 = bin.s1, s2 = bin.s2;
            for (int i = 0; i < count; ++i)
            {
                const long double s0 = x[i] + (c * s1 - s2);
                s2 = s1;
                s1 = s0;
            }
            bin.s1 = s1;
            bin.s2 = s2;
        }
    }
};

} // namespace corvane
