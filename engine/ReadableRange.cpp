/*
 * Checks that every string's target lies between lowestTargetHz and highestTargetHz, and words the
 * reason when one does not. The wording is the test itself: isReadable asks whether the text is
 * empty, and highestReadableCapo repeats that fret by fret.
 */
#include "ReadableRange.h"

#include <cstdio>

namespace corvane::readable
{

namespace
{
std::string hz (long double f)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.1f Hz", (double) f);
    return text;
}

/** The nearest note within the range at the tuning's pitch, on the side given. */
std::string limitNote (const Tuning& t, bool high)
{
    // Walks inwards from the end of the MIDI range; the bounds on n stop it even if no note fits.
    MidiNote n = high ? 127 : 0;
    if (high)
        while (n > 0 && noteFrequency (n, t.a4Hz) > highestTargetHz)
            --n;
    else
        while (n < 127 && noteFrequency (n, t.a4Hz) < lowestTargetHz)
            ++n;
    return noteName (n, t.flats) + ", " + hz (noteFrequency (n, t.a4Hz));
}
} // namespace

bool isReadable (const Tuning& tuning)
{
    return whyUnreadable (tuning).empty();
}

std::string whyUnreadable (const Tuning& t)
{
    for (int s = 0; s < numStrings; ++s)
    {
        const auto f = t.targetHz (s);
        // Both limits count as readable.
        if (f >= lowestTargetHz && f <= highestTargetHz)
            continue;

        const bool tooHigh = f > highestTargetHz;
        std::string what = noteName (t.notes[(size_t) s], t.flats);
        if (t.capo > 0)
            what += " with a capo at fret " + std::to_string (t.capo) + " (" + t.label (s) + ", " + hz (f) + ")";
        else
            what += " (" + hz (f) + ")";
        return what + (tooHigh ? " is above the highest" : " is below the lowest") + " note the tuner can read (" + limitNote (t, tooHigh) +
            ")";
    }
    return {};
}

int highestReadableCapo (Tuning tuning)
{
    // Stays -1 when even the open strings are unreadable. If frets 0 to 4 pass and 5 fails, the
    // result is 4.
    int highest = -1;
    for (int capo = 0; capo <= highestCapo; ++capo)
    {
        tuning.capo = capo;
        if (! isReadable (tuning))
            break;
        highest = capo;
    }
    return highest;
}

} // namespace corvane::readable
