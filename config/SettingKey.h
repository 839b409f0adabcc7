#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <variant>
#include <vector>

/**
    One key of a settings section: its name, its default value (whose type, int,
    double, bool or text, is the key's type) and, for numbers, the values its control
    allows. A stored value outside them is not taken: the default stands in.
    (Global, as xmlCorvaneConfig: the application class bears the program's name.)
*/
struct SettingKey
{
    using Value = std::variant<int, double, bool, juce::String>;

    juce::String name;
    Value defaultValue;
    double lowest = 0.0, highest = 0.0; // numbers: the range allowed, both ends included

    /** Numbers outside [lowest, highest] that still mean something (the
        threshold source codes), or nullptr. */
    bool (*alsoAllowed) (double) = nullptr;

    /** The stored text read as this key's type when it is a value the key
        allows; nothing when it is not wholly a number of the key's type (an int
        "7", not "7 frames" or "1.5"; a double "441.5", not "441.5 Hz"), not
        finite, out of range or too large to read. Blanks around the value are
        allowed. Bools are 1 or 0 (true, yes, false, no, or t, y, f, n, in
        any case); any other text is no bool. Texts are taken as they are: their reader
        checks them. */
    std::optional<Value> read (const juce::String& stored) const;

    bool allows (double value) const;
};

using SettingKeyList = std::vector<SettingKey>;
