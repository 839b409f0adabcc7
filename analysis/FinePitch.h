#pragma once

#include <vector>

namespace corvane
{

/**
    Refines a tone's frequency to a small fraction of a cent from a stretch of
    samples and a guess near it: the power of the windowed stretch is measured at
    the guess and a little either side (one Goertzel recurrence each), a parabola
    through the three logarithms gives the peak, and the search repeats there
    with half the spacing. The window is the four-term Blackman-Harris: its side
    lobes (-92 dB) keep a neighbouring string, a strong second partial or a
    string's own image at minus its frequency from pulling the peak, as long as
    they lie outside its main lobe (4 bins either side).

    The six-string banks see a pitch only to their 0.1 Hz candidates, 2 cents on
    E2; a player tuning to a tenth of a cent needs the peak between them.

    configure() allocates a buffer for the longest stretch; peakHz() allocates
    nothing (the plug-in calls it on the host's audio thread). Plain C++.
*/
class FinePitch
{
public:
    /** Sizes the work buffer for stretches of up to `longestLength` samples. */
    void configure (int longestLength);
    int longestLength() const { return (int) scaled.size(); }

    /** How far either side of a tone the window's main lobe reaches, in Hz, for a
        stretch of `length` samples at `rate`. */
    static double mainLobeHz (int length, double rate) noexcept { return 4.0 * rate / length; }

    /** The peak of `samples` (`length` of them, at most longestLength(), oldest
        first) nearest `guessHz`, or 0 when there is none within `maxShiftHz` of
        the guess (no tone there, or a stronger one's slope). */
    double peakHz (const float* samples, int length, double rate, double guessHz, double maxShiftHz) noexcept;

    /** The power of the windowed stretch at `hz`. */
    double powerAt (const float* samples, int length, double rate, double hz) noexcept;

    /** The powers at three frequencies of the stretch the last peakHz() or
        powerAt() read (windowed already). */
    void lastStretchPowers (double rate, const double (&hz)[3], double (&power)[3]) const noexcept;

private:
    /** Fills `scaled` with the stretch times the window over `length` samples. */
    void applyWindow (const float* samples, int length) noexcept;
    /** Three Goertzel recurrences side by side: three times the work of one in
        little more than its time, as none waits for another's result. */
    void windowedPowersAt (int length, double rate, const double (&hz)[3], double (&power)[3]) const noexcept;
    int lastLength = 0;

    std::vector<double> scaled; // the current stretch, windowed
};

} // namespace corvane
