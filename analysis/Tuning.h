#pragma once

#include "GuitarStrings.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane
{

/** A note as a MIDI number (A4 = 69, E2 = 40). */
using MidiNote = int;
using StringNotes = std::array<MidiNote, numStrings>;
using StringTargets = std::array<long double, numStrings>;

constexpr MidiNote a4Note = 69;
constexpr double defaultA4Hz = 440.0;
constexpr double lowestA4Hz = 400.0;
constexpr double highestA4Hz = 480.0;
constexpr int highestCapo = 7;
constexpr long double centsPerOctave = 1200.0L;

/** The frequency of a note at a reference pitch: A4 × 2^((n − 69) / 12). */
long double noteFrequency (MidiNote note, double a4Hz);

/** Cents of `hz` above `targetHz` (negative below). */
long double centsFrom (long double targetHz, long double hz);

/** "E2", "F#3", or with flats "Eb4". */
std::string noteName (MidiNote note, bool flats);

/** A note written as a letter, an optional '#' or 'b' and an octave 0..8 ("D2",
    "Eb4", "C#3"; the letter in either case). Nothing for anything else. */
std::optional<MidiNote> parseNote (std::string_view text);

/**
    A tuning of the six strings (low to high, in the tuner's string order) at a
    reference pitch, with a capo: the notes each string sounds, the labels the
    tuner shows for them, and their equal-tempered target frequencies.

    Plain C++: used by the analysis, the engine, the panels and the offline
    analyser alike.
*/
struct Tuning
{
    static constexpr const char* customName = "Custom";

    std::string name = "Standard";                // a preset's name, or customName
    StringNotes notes { 40, 45, 50, 55, 59, 64 }; // open strings: E2 A2 D3 G3 B3 E4
    bool flats = false;                           // labels spell black keys as flats
    double a4Hz = defaultA4Hz;
    int capo = 0;

    /** The note string s sounds with the capo on. */
    MidiNote soundingNote (int s) const { return notes[(size_t) s] + capo; }
    long double targetHz (int s) const { return noteFrequency (soundingNote (s), a4Hz); }
    StringTargets targets() const;
    /** The sounding note's name ("D2", "Eb4"). */
    std::string label (int s) const { return noteName (soundingNote (s), flats); }
    /** The six labels joined by spaces ("D2 A2 D3 G3 B3 E4"). */
    std::string labelLine() const;

    /** The preset of that name (case and spaces ignored), or nothing. */
    static std::optional<Tuning> preset (std::string_view name);
    /** Six notes separated by commas ("D2,A2,D3,G3,B3,E4"); spelled flats make flat labels. */
    static std::optional<Tuning> custom (std::string_view notes);
    static Tuning custom (const StringNotes& notes, bool flats = false);

    /** The notes as "D2,A2,D3,G3,B3,E4" (how a custom tuning is stored). */
    std::string notesText() const;

    bool operator== (const Tuning& o) const
    {
        return name == o.name && notes == o.notes && flats == o.flats && a4Hz == o.a4Hz && capo == o.capo;
    }
    bool operator!= (const Tuning& o) const { return ! (*this == o); }
};

struct TuningPreset
{
    const char* name;
    StringNotes notes;
    bool flats;
};

/** The preset tunings in the order the panel lists them (Standard first). */
const std::vector<TuningPreset>& tuningPresets();

/** A reference pitch the tuner accepts: 400.0 to 480.0 Hz in steps of 0.1 Hz. */
bool isValidA4 (double hz);

} // namespace corvane
