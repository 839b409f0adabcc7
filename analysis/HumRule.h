#pragma once

#include "GuitarStrings.h"

#include <array>

namespace corvane
{

/**
    Keeps mains hum that the notch leaves from lighting strings: its 4th and 5th
    harmonics (200 Hz on G3, 250 Hz on B3; 240 Hz on B3 for 60 Hz mains) pass the
    notch, and when the mains frequency drifts by 0.1 Hz so does some of the 3rd,
    beside the notch at 150 Hz.

    With a hum notch on, a reading that lies on a hum line counts only while the
    string rings from a pluck. On a hum line means within 0.2 + 0.1 k Hz of k times
    the mains frequency (k = 1 .. 8), widened by the candidate step at the reading
    (A2's candidates near 100 Hz are 0.5 to 1 Hz apart) and, on the notch's own
    harmonics, by how far the notch pulls what is left of a drifting line.

    A pluck and hum that appears both rise: the string's power reaches 4 times
    the median of its recent powers (an onset). What follows tells them apart:
    - A pluck decays. In the passes right after its onset its power falls by more
      than 1 dB in every pass (the pass after the onset may still rise, when the
      pick struck late in the onset's frame). A hum line holds its level: a rise
      that stops falling there is hum, hidden from then on, and so is the rest of
      that rise while the median catches up with it.
    - Later, a string that rings keeps counting while it is 6 dB or more over the
      level it rose from (a B3 tuned to 250 Hz is hidden once it has decayed to
      within 6 dB of the hum line), unless its level holds within 1 dB for 4
      passes: hum that appeared while the string rang. A second pluck while it
      rings carries on the first.
    - Hum that appears rises on several strings' hum lines in the same pass, as
      pure tones: the floors of the other strings hold. A pluck's thump lifts
      those floors, in the onset's pass or, struck late in a frame, the pass
      before. So when two or more strings rise on hum lines without a thump, none
      of them counts as plucked, and a string already ringing is taken for hum
      only when another line that rose with it holds its level (the thump of a
      second pluck makes the notch ring at 100 and 150 Hz, but that dies away). A
      hum line just outside a string's grid (180 Hz below G3's, for 60 Hz mains)
      lifts that string's floor too, from the grid's end, where its strongest
      candidate then lies: such a floor tells nothing of a thump.

    Plain C++, no allocation; one instance per evaluator, one pass at a time.
*/
class HumRule
{
public:
    static constexpr int highestHarmonic = 8;
    /** The notch's zeros lie on the first three harmonics. What it leaves of a
        drifting line there sits on the notch's flank, up to its half-width (0.65 Hz
        at the third harmonic, the narrowest) away from the line. */
    static constexpr int notchedHarmonics = 3;
    static constexpr long double notchPullHz = 0.65L;
    static constexpr long double onsetRatio = 4.0L;
    static constexpr int recentPasses = 5; // the powers an onset is measured against
    /** 1 dB: within it a level holds (a hum line varies by up to 0.7 dB from pass
        to pass; a plucked string falls by 2 dB and more in its first passes). */
    static constexpr long double steadyRatio = 1.26L;
    /** In this many passes after its onset a pluck falls by more than steadyRatio
        in every pass but the first. */
    static constexpr int checkedPasses = 3;
    /** Later, a ringing string whose level holds for this many passes is hum. */
    static constexpr int steadyPassesOfHum = 4;

    /** Whether `hz` is within 0.2 + 0.1 k Hz (plus `stepHz`, plus `notchPullHz`
        for k = 1 .. 3) of k × mainsHz for some k = 1 .. 8. */
    static bool onHumLine (long double hz, long double stepHz, int mainsHz) noexcept;

    struct Reading
    {
        long double hz = 0, power = 0;
        long double stepHz = 0; // distance to the neighbouring candidates
        bool floorRose = false; // the rest of the frame rose with it (a broadband attack)
        bool atGridEnd = false; // the strongest candidate is the first or last that counts
    };

    /** One pass: `counts[i]` says whether string i passed its threshold; strings on
        a hum line that do not ring from a pluck lose their `counts`. `mainsHz` is
        0 while no notch is on (nothing is hidden, the powers are still followed). */
    void apply (std::array<bool, numStrings>& counts, const std::array<Reading, numStrings>& readings, int mainsHz) noexcept;

    /** Forgets the recent powers (a new start or new settings). */
    void reset() noexcept;

private:
    struct Track
    {
        std::array<long double, recentPasses> recent {};
        int held = 0, next = 0;
        long double last = 0; // the power of the last pass
        bool plucked = false;
        bool roseLastPass = false;   // the last pass was an onset
        bool humRise = false;        // rose with hum appearing: the rest of that rise is no pluck
        long double roseFrom = 0;    // the median the onset rose from
        long double steadyLevel = 0; // after the checked passes: the level the power holds around
        int steadyPasses = 0;        // passes within steadyRatio of steadyLevel
        int passesSincePluck = 0;    // passes since the onset

        long double median() const noexcept;
        void push (long double power) noexcept;
        void pluck (long double before, long double power) noexcept;
        /** One more pass of a pluck at `power`: whether it holds as a hum line does. */
        bool holdsLike (long double power) noexcept;
    };
    std::array<Track, numStrings> tracks;
    bool floorRoseLastPass = false; // the last pass lifted other strings' floors (a thump)
};

} // namespace corvane
