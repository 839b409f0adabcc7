/*
 * Converts tunings between text, MIDI notes and frequencies. Text is either looked up in the
 * preset table or split by parseNoteList and read note by note with parseNote; text that does not
 * fit gives nullopt, not a partial tuning. The resulting notes are spelled by noteName, with one
 * flats flag for the whole tuning, and noteFrequency scales them from the given A4. The ratio and
 * preset tables are built on first use and do not change afterwards.
 */
#include "Tuning.h"

#include <array>
#include <cctype>
#include <cmath>

namespace corvane
{

namespace
{
constexpr int notesPerOctave = 12;
constexpr const char* sharpNames[notesPerOctave] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
constexpr const char* flatNames[notesPerOctave] = { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };
constexpr int lowestOctave = 0, highestOctave = 8;

std::string squeezed (std::string_view text)
{
    std::string s;
    for (char c : text)
        if (! std::isspace ((unsigned char) c))
            s += (char) std::tolower ((unsigned char) c);
    return s;
}

std::optional<Tuning> parseNoteList (std::string_view text)
{
    StringNotes notes {};
    bool flats = false;
    size_t start = 0;
    for (int s = 0; s < numStrings; ++s)
    {
        const size_t comma = text.find (',', start);
        const bool last = s == numStrings - 1;
        // The first five items must end at a comma and the sixth must not, so this one test
        // rejects a short list, a seventh note and a trailing comma.
        if (last != (comma == std::string_view::npos))
            return std::nullopt; // fewer or more than six notes
        auto item = text.substr (start, last ? std::string_view::npos : comma - start);
        while (! item.empty() && std::isspace ((unsigned char) item.front()))
            item.remove_prefix (1);
        while (! item.empty() && std::isspace ((unsigned char) item.back()))
            item.remove_suffix (1);
        const auto note = parseNote (item);
        if (! note)
            return std::nullopt;
        notes[(size_t) s] = *note;
        // The length test keeps the note B, as in "b2", from counting as a flat sign. One flat
        // spells the whole tuning with flats: A# beside Db is later written Bb.
        flats = flats || (item.size() == 3 && item[1] == 'b');
        // After the last item comma is npos and this wraps to 0, but the loop ends before start is
        // used again.
        start = comma + 1;
    }
    return Tuning::custom (notes, flats);
}
} // namespace

long double noteFrequency (MidiNote note, double a4Hz)
{
    // The twelve ratios of an octave, computed once: the readings ask for
    // note frequencies many times a second, and a power each time showed in
    // the profile.
    static const auto ratios = [] {
        std::array<long double, notesPerOctave> r {};
        for (int step = 0; step < notesPerOctave; ++step)
            r[(size_t) step] = std::pow (2.0L, (long double) step / (long double) notesPerOctave);
        return r;
    }();
    const int fromA4 = note - a4Note;
    // Rounds down, also below A4, so that the ratio index stays within 0 to 11. E2 (40) is 29
    // steps below A4: octaves is -(40 / 12) = -3, the index is -29 + 36 = 7, and 440 Hz gives
    // about 82.41 Hz.
    const int octaves = fromA4 >= 0 ? fromA4 / notesPerOctave : -((notesPerOctave - 1 - fromA4) / notesPerOctave);
    return (long double) a4Hz * std::ldexp (ratios[(size_t) (fromA4 - octaves * notesPerOctave)], octaves);
}

long double centsFrom (long double targetHz, long double hz)
{
    return centsPerOctave * std::log2 (hz / targetHz);
}

std::string noteName (MidiNote note, bool flats)
{
    // The second remainder keeps the index from going negative for notes below 0: -1 becomes 11.
    const int pitchClass = ((note % notesPerOctave) + notesPerOctave) % notesPerOctave;
    const int octave = (note - pitchClass) / notesPerOctave - 1; // MIDI 12 is C0
    return std::string (flats ? flatNames[pitchClass] : sharpNames[pitchClass]) + std::to_string (octave);
}

std::optional<MidiNote> parseNote (std::string_view text)
{
    constexpr int letterPitch[] = { 9, 11, 0, 2, 4, 5, 7 }; // a b c d e f g
    if (text.size() < 2 || text.size() > 3)
        return std::nullopt;
    const char letter = (char) std::tolower ((unsigned char) text[0]);
    if (letter < 'a' || letter > 'g')
        return std::nullopt;
    int pitch = letterPitch[letter - 'a'];
    if (text.size() == 3)
    {
        if (text[1] == '#')
            ++pitch;
        else if (text[1] == 'b')
            --pitch;
        else
            return std::nullopt;
    }
    const char octaveChar = text.back();
    if (octaveChar < '0' + lowestOctave || octaveChar > '0' + highestOctave)
        return std::nullopt;
    // The octave digit belongs to the letter, so a sign may cross into the next octave: "Cb4" is 5
    // * 12 - 1 = 59, which noteName spells B3.
    return (octaveChar - '0' + 1) * notesPerOctave + pitch;
}

StringTargets Tuning::targets() const
{
    StringTargets t {};
    for (int s = 0; s < numStrings; ++s)
        t[(size_t) s] = targetHz (s);
    return t;
}

std::string Tuning::labelLine() const
{
    std::string line;
    for (int s = 0; s < numStrings; ++s)
        line += (s > 0 ? " " : "") + label (s);
    return line;
}

std::string Tuning::notesText() const
{
    std::string text;
    for (int s = 0; s < numStrings; ++s)
        text += (s > 0 ? "," : "") + noteName (notes[(size_t) s], flats);
    return text;
}

// Case and white space do not matter: "drop d" and "DropD" both find "Drop D", and the result
// carries the table's spelling.
std::optional<Tuning> Tuning::preset (std::string_view name)
{
    const auto wanted = squeezed (name);
    for (const auto& p : tuningPresets())
        if (squeezed (p.name) == wanted)
        {
            Tuning t;
            t.name = p.name;
            t.notes = p.notes;
            t.flats = p.flats;
            return t;
        }
    return std::nullopt;
}

std::optional<Tuning> Tuning::custom (std::string_view text)
{
    return parseNoteList (text);
}

Tuning Tuning::custom (const StringNotes& notes, bool flats)
{
    Tuning t;
    t.name = customName;
    t.notes = notes;
    t.flats = flats;
    return t;
}

const std::vector<TuningPreset>& tuningPresets()
{
    // MIDI numbers: C2 36, D2 38, E2 40, G2 43, A2 45, B2 47, C3 48, D3 50, E3 52,
    // G3 55, A3 57, B3 59, C4 60, D4 62, E4 64.
    static const std::vector<TuningPreset> presets {
        { "Standard", { 40, 45, 50, 55, 59, 64 }, false },        { "Half step down", { 39, 44, 49, 54, 58, 63 }, true },
        { "Whole step down", { 38, 43, 48, 53, 57, 62 }, false }, { "Drop D", { 38, 45, 50, 55, 59, 64 }, false },
        { "Drop C#", { 37, 44, 49, 54, 58, 63 }, false },         { "Drop C", { 36, 43, 48, 53, 57, 62 }, false },
        { "Double drop D", { 38, 45, 50, 55, 59, 62 }, false },   { "DADGAD", { 38, 45, 50, 55, 57, 62 }, false },
        { "Open D", { 38, 45, 50, 54, 57, 62 }, false },          { "Open E", { 40, 47, 52, 56, 59, 64 }, false },
        { "Open G", { 38, 43, 50, 55, 59, 62 }, false },          { "Open A", { 40, 45, 52, 57, 61, 64 }, false },
        { "Open C", { 36, 43, 48, 55, 60, 64 }, false },
    };
    return presets;
}

bool isValidA4 (double hz)
{
    if (! std::isfinite (hz) || hz < lowestA4Hz - 1e-9 || hz > highestA4Hz + 1e-9)
        return false;
    // Accepts steps of 0.1 Hz. The tolerance absorbs binary rounding in values such as 440.1,
    // while 440.05 gives 4400.5 tenths and is refused.
    const double tenths = hz * 10.0;
    return std::fabs (tenths - std::round (tenths)) < 1e-6;
}

} // namespace corvane
