#pragma once

#include "analysis/GuitarStrings.h"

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
    const ScalePoint* choices = nullptr; // an enumeration of labelled values
    int numChoices = 0;
    const char* comment = nullptr;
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
    humPort
};
static_assert (humPort + 1 == firstControlInput + numControlInputs, "one enumerator per control input");

// ---- readings: three control outputs per string -----------------------------
enum class Reading : uint32_t
{
    sounding = 0, // 1 while the string sounds
    frequency,    // Hz of its strongest filter, 0 while silent
    offsetCents   // from the string's equal-tempered note, 0 while silent
};
constexpr uint32_t readingsPerString = 3;

constexpr uint32_t firstReadingPort = firstControlInput + numControlInputs;
constexpr uint32_t numPorts = firstReadingPort + numStrings * readingsPerString;

constexpr uint32_t readingPort (int string, Reading r)
{
    return firstReadingPort + (uint32_t) string * readingsPerString + (uint32_t) r;
}

constexpr PortDescription readingTemplates[readingsPerString] = {
    { "sounding", "sounding", PortKind::controlOut, 0, 0, 1, nullptr, true },
    { "hz", "frequency", PortKind::controlOut, 0, 0, 400, "hz" },
    { "cents", "offset", PortKind::controlOut, 0, -300, 300, "cent" },
};

} // namespace corvane::lv2
