#pragma once

#include "analysis/GuitarStrings.h"
#include "analysis/Tuning.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

/**
    The ports of the Corvane LV2 plug-in: one list that both the plug-in and the
    program writing its Turtle description read, so the indices, symbols and names
    a host shows can never disagree with what the plug-in does.

    Hosts save and restore a session by the symbols of the control inputs, so a
    symbol, once published, keeps its meaning. A new control input is one more
    entry in `controlInputs` (before the string readings, whose indices follow the
    list), a member in TunerControls and a line in TunerPlugin::readControls.
    Its entry's minimum, maximum and default are what the Turtle declares and
    what the plug-in holds the host to: TunerPlugin::control clamps a value into
    the range and replaces a NaN or infinite one by the default.
*/
namespace corvane::lv2
{

constexpr const char* pluginUri = "urn:corvane:lv2:tuner";
constexpr const char* uiUri = "urn:corvane:lv2:tuner#ui";

enum class PortKind
{
    audioIn,
    audioOut,
    controlIn,
    controlOut
};

struct ScalePoint
{
    const char* label;
    float value;
};

struct PortDescription
{
    const char* symbol;
    const char* name;
    PortKind kind;
    float defaultValue = 0, minimum = 0, maximum = 0;
    const char* unit = nullptr;          // a units: name ("hz", "cent", "db"), or none
    bool toggled = false;                // 0 or 1
    bool integer = false;                // whole numbers only
    const ScalePoint* choices = nullptr; // an enumeration of labelled values; with numChoices but
    int numChoices = 0;                  // no list: the tuning presets, labelled by their names
    const char* comment = nullptr;
    const char* designation = nullptr; // an lv2: designation (a port the host itself drives), or none
};

// ---- audio ------------------------------------------------------------------
enum AudioPort : uint32_t
{
    inputPort = 0,
    outputPort = 1
};

// ---- control inputs ---------------------------------------------------------
enum class ThresholdMode
{
    adaptive = 0,
    fixed = 1
};

enum class HumChoice
{
    off = 0,
    hz50 = 1,
    hz60 = 2
};

constexpr ScalePoint thresholdModeChoices[] = { { "Adaptive", 0 }, { "Fixed", 1 } };
constexpr ScalePoint humChoices[] = { { "Off", 0 }, { "50 Hz", 1 }, { "60 Hz", 2 } };

/** Fixed threshold, as the power of a string's strongest filter in decibels. */
constexpr float defaultFixedThresholdDb = 20.0f;

/** The `tuning` port's values 0 .. numTuningPresets - 1 are tuningPresets() in their
    order (Standard first); the Turtle writer refuses a preset list of another length. */
constexpr int numTuningPresets = 13;

constexpr PortDescription controlInputs[] = {
    { "mute", "Mute output", PortKind::controlIn, 0, 0, 1, nullptr, true, false, nullptr, 0,
      "Silences the output, for tuning without being heard; the input is read either way." },
    { "threshold_mode", "Threshold", PortKind::controlIn, 0, 0, 1, nullptr, false, true, thresholdModeChoices, 2,
      "Adaptive: a string sounds when it stands out of its own background sound. Fixed: when its strongest filter reaches the fixed "
      "threshold." },
    { "threshold", "Fixed threshold", PortKind::controlIn, defaultFixedThresholdDb, -60, 120, "db", false, false, nullptr, 0,
      "The power a string's strongest filter must reach in fixed mode." },
    { "hum", "Hum filter", PortKind::controlIn, 0, 0, 2, nullptr, false, true, humChoices, 3,
      "Removes mains hum at 50 or 60 Hz and its 2nd and 3rd harmonics." },
    { "tuning", "Tuning", PortKind::controlIn, 0, 0, numTuningPresets - 1, nullptr, false, true, nullptr, numTuningPresets,
      "The notes the six strings are tuned to." },
    { "a4", "A4 reference", PortKind::controlIn, (float) defaultA4Hz, (float) lowestA4Hz, (float) highestA4Hz, "hz", false, false, nullptr,
      0, "The reference pitch the strings' notes are tuned from, in steps of 0.1 Hz." },
    { "capo", "Capo", PortKind::controlIn, 0, 0, (float) highestCapo, nullptr, false, true, nullptr, 0,
      "The fret of the capo (0: none). A fret that would take a string beyond the notes the tuner reads is lowered to the highest "
      "one that does not; a tuning and A4 it cannot read at all keep the last readable tuning." },
    { "enabled", "Enabled", PortKind::controlIn, 1, 0, 1, nullptr, true, false, nullptr, 0,
      "The host's bypass: while 0 the input passes through unchanged (even when muted), nothing is read and every output says "
      "nothing sounds.",
      "enabled" },
};

constexpr uint32_t firstControlInput = 2;
constexpr uint32_t numControlInputs = sizeof (controlInputs) / sizeof (controlInputs[0]);

constexpr bool everyDefaultWithinItsRange()
{
    for (const auto& port : controlInputs)
        if (! (port.minimum <= port.defaultValue && port.defaultValue <= port.maximum))
            return false;
    return true;
}
static_assert (everyDefaultWithinItsRange(), "a control input's default lies within its declared range");

enum ControlInput : uint32_t
{
    mutePort = firstControlInput,
    thresholdModePort,
    thresholdPort,
    humPort,
    tuningPort,
    a4Port,
    capoPort,
    enabledPort
};
static_assert (enabledPort + 1 == firstControlInput + numControlInputs, "one enumerator per control input");

// ---- readings: three control outputs per string -----------------------------
enum class Reading : uint32_t
{
    sounding = 0, // 1 while the string sounds
    frequency,    // Hz of its strongest filter, 0 while silent
    offsetCents   // from the string's equal-tempered note, 0 while silent
};
constexpr uint32_t readingsPerString = 3;

constexpr uint32_t firstReadingPort = firstControlInput + numControlInputs;

constexpr uint32_t readingPort (int string, Reading r)
{
    return firstReadingPort + (uint32_t) string * readingsPerString + (uint32_t) r;
}

/** The reach of a string's readings: its candidates lie from 13 Hz below to 12 Hz
    above a target of at least 60 Hz and at most 363 Hz (analysis/ReadableRange.h),
    so a reading lies within 47 .. 375 Hz and -422.6 .. +315.6 cents of its note
    (at the lowest target, where a hertz is the most cents). */
constexpr float stringHighestHz = 400, stringLowestCents = -425, stringHighestCents = 320;

constexpr PortDescription readingTemplates[readingsPerString] = {
    { "sounding", "sounding", PortKind::controlOut, 0, 0, 1, nullptr, true, false, nullptr, 0,
      "1 while the string sounds; its frequency and offset mean something only then." },
    { "hz", "frequency", PortKind::controlOut, 0, 0, stringHighestHz, "hz", false, false, nullptr, 0,
      "The string's frequency; 0 while it is silent." },
    { "cents", "offset", PortKind::controlOut, 0, stringLowestCents, stringHighestCents, "cent", false, false, nullptr, 0,
      "From the string's note. 0 both while the string is silent and when it is exactly in tune: only with the string's "
      "sounding output at 1 does 0 mean in tune." },
};

// ---- the single note: the one clear note of the moment, when no strum sounds --
constexpr uint32_t firstNoteOutput = firstReadingPort + numStrings * readingsPerString;

/** What the note outputs show while no single note sounds. */
constexpr float noNoteHz = 0, noNoteCents = 0, noNoteNumber = -1;

/** The single note reads from B0 to E6 (1438.4 Hz at the highest reference, A4 =
    480 Hz); its estimate stops a little above (analysis/PeriodEstimator.h). A
    reading above this is reported as no note, so the output never leaves its range. */
constexpr float noteHighestHz = 1500;

constexpr PortDescription noteOutputs[] = {
    { "note_hz", "Note frequency", PortKind::controlOut, noNoteHz, 0, noteHighestHz, "hz", false, false, nullptr, 0,
      "The single note's frequency; 0 while none sounds." },
    { "note_cents", "Note offset", PortKind::controlOut, noNoteCents, -50, 50, "cent", false, false, nullptr, 0,
      "From the nearest equal-tempered note at the A4 reference. 0 both while no single note sounds and when it is exactly in "
      "tune: only with note_number at 0 or above does 0 mean in tune." },
    { "note_number", "Note", PortKind::controlOut, noNoteNumber, -1, 127, "midiNote", false, true, nullptr, 0,
      "The nearest note as a MIDI number (A4 = 69); -1 while no single note sounds." },
};
constexpr uint32_t numNoteOutputs = sizeof (noteOutputs) / sizeof (noteOutputs[0]);

enum NoteOutput : uint32_t
{
    noteHzPort = firstNoteOutput,
    noteCentsPort,
    noteNumberPort
};
static_assert (noteNumberPort + 1 == firstNoteOutput + numNoteOutputs, "one enumerator per note output");

constexpr uint32_t numPorts = firstNoteOutput + numNoteOutputs;

/** A control input's value as the plug-in and its window take it: within the
    range its port declares, its declared default when it is not finite. */
inline float declaredControl (uint32_t port, float value) noexcept
{
    const auto& declared = controlInputs[port - firstControlInput];
    return std::isfinite (value) ? std::clamp (value, declared.minimum, declared.maximum) : declared.defaultValue;
}

} // namespace corvane::lv2
