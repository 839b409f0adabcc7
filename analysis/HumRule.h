#pragma once

#include "GuitarStrings.h"

#include <array>

namespace corvane
{

/**
    Keeps mains hum that the notch leaves from lighting strings: its 4th and 5th
    harmonics (200 Hz on G3, 250 Hz on B3) pass the notch, and when the mains
    frequency drifts by 0.1 Hz so does the 3rd, past the notch at 150 Hz.

    With a hum notch on, a string that sounds without an onset and whose reading
    lies on a hum line does not count: within 0.2 + 0.1 k Hz of k times the mains
    frequency (k = 1 .. 8), widened by the candidate step at the reading (A2's
    candidates near 100 Hz are 0.5 to 1 Hz apart, and the notch pulls what is left
    of a drifting line away from its centre). An onset is a pass whose power rose
    to 4 times the median of the string's recent powers: a pluck. A plucked string
    keeps counting while it rings 6 dB or more over the level it rose from, so a B3
    tuned to 250 Hz is hidden only once it has decayed to within 6 dB of the hum
    line.

    Hum that appears rises like a pluck, but on several strings' hum lines in the
    same pass (G3 and B3 for 50 Hz, with what the notch leaves on A2 and D3), and
    as pure tones: the rest of every string's frame stays as quiet as before. A
    pluck lifts one string on a hum line, and its pick's thump lifts the floors of
    the strings around it. So when two or more strings rise on hum lines in one
    pass while the frame floors of the other strings hold, none of them counts as
    plucked. A hum line just outside a string's grid (180 Hz below G3's, for
    60 Hz mains) lifts that string's floor too, from the grid's end, where its
    strongest candidate then lies: such a floor tells nothing of an attack.

    Plain C++, no allocation; one instance per evaluator, one pass at a time.
*/
class HumRule
{
public:
    static constexpr int highestHarmonic = 8;
    static constexpr long double onsetRatio = 4.0L;
    static constexpr int recentPasses = 5; // the powers an onset is measured against

    /** Whether `hz` is within 0.2 + 0.1 k Hz (plus `stepHz`) of k × mainsHz for
        some k = 1 .. 8. */
    static bool onHumLine (long double hz, long double stepHz, int mainsHz) noexcept;

    struct Reading
    {
        long double hz = 0, power = 0;
        long double stepHz = 0; // distance to the neighbouring candidates
        bool floorRose = false; // the rest of the frame rose with it (a broadband attack)
        bool atGridEnd = false; // the strongest candidate is the first or last that counts
    };

    /** One pass: `counts[i]` says whether string i passed its threshold; strings on
        a hum line that do not ring from an onset lose their `counts`. `mainsHz` is
        0 while no notch is on (nothing is hidden, the powers are still followed). */
    void apply (std::array<bool, numStrings>& counts, const std::array<Reading, numStrings>& readings, int mainsHz) noexcept;

    /** Forgets the recent powers (a new start or new settings). */
    void reset() noexcept;

private:
    struct Track
    {
        std::array<long double, recentPasses> recent {};
        int held = 0, next = 0;
        bool plucked = false;
        long double roseFrom = 0; // the median the onset rose from

        long double median() const noexcept;
        void push (long double power) noexcept;
    };
    std::array<Track, numStrings> tracks;
};

} // namespace corvane
