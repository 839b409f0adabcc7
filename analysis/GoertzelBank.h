#pragma once

#include <cstdint>
#include <vector>

/** One candidate filter: a Goertzel recurrence tuned to one frequency of a string's grid. */
struct GoertzelBin
{
    int32_t stringNominalHz = 0; // the string this candidate belongs to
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
    /** Creates the bins, or updates them in place when they exist; states are cleared. */
    void build (double analysisRate, long double pixelsPerHz, int lowestShownHz);

    /** Clears s1, s2 and power of every bin (start of a new frame). */
    void clearStates();

    /** Advances every filter by one analysis sample: s0 = x + (c s1 - s2). */
    void advance (long double x)
    {
        for (auto& bin : bins)
        {
            const long double s0 = x + (bin.coefficient * bin.s1 - bin.s2);
            bin.s2 = bin.s1;
            bin.s1 = s0;
        }
    }

    std::vector<GoertzelBin> bins;

    static long double coefficientFor (long double frequency, double analysisRate);
};

} // namespace corvane
