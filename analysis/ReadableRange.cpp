/*
 * Tells whether a tuning's string targets lie between lowestTargetHz and highestTargetHz, and
 * words the refusal when one does not. One scan, firstUnreadable(), serves the public questions:
 * isReadable() and whyUnreadable() reach it with the tuning's own capo, highestReadableCapo() with
 * trial frets. Nothing here keeps state.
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
    // Walks inward from one end of the MIDI range until a note fits, because the limit note
    // depends on A4: at 440 Hz, F#4 (370.0 Hz) exceeds 363 Hz, so the walk down stops at F4.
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

namespace
{
bool inRange (long double hz) noexcept
{
    return hz >= lowestTargetHz && hz <= highestTargetHz;
}

int firstUnreadable (const StringNotes& notes, int capo, double a4Hz) noexcept
{
    for (int s = 0; s < numStrings; ++s)
        if (! inRange (noteFrequency (notes[(size_t) s] + capo, a4Hz)))
            return s;
    return -1;
}
} // namespace

int firstUnreadableString (const Tuning& t) noexcept
{
    return firstUnreadable (t.notes, t.capo, t.a4Hz);
}

bool isReadable (const Tuning& tuning) noexcept
{
    return firstUnreadableString (tuning) < 0;
}

std::string whyUnreadable (const Tuning& t)
{
    if (const int s = firstUnreadableString (t); s >= 0)
    {
        const auto f = t.targetHz (s);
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

int highestReadableCapo (const Tuning& tuning) noexcept
{
    int highest = -1;
    for (int capo = 0; capo <= highestCapo; ++capo)
    {
        // Stops at the first failing fret, so a string too low without a capo gives -1 even if a
        // higher fret would lift it into range.
        if (firstUnreadable (tuning.notes, capo, tuning.a4Hz) >= 0)
            break;
        highest = capo;
    }
    return highest;
}

} // namespace corvane::readable
