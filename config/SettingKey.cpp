#include "SettingKey.h"

#include <cmath>

namespace
{
/** The leading integer of a text (blanks, an optional sign, digits), or
    nothing when it has no digits or is beyond any range a key allows. */
std::optional<juce::int64> leadingInteger (const juce::String& text)
{
    constexpr juce::int64 beyondAnyRange = (juce::int64) 1 << 40;
    auto p = text.getCharPointer();
    p.incrementToEndOfWhitespace();
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    if (! juce::CharacterFunctions::isDigit (*p))
        return std::nullopt;

    juce::int64 value = 0;
    for (; juce::CharacterFunctions::isDigit (*p); ++p)
    {
        value = value * 10 + (juce::int64) (*p - '0');
        if (value > beyondAnyRange)
            return std::nullopt;
    }
    return negative ? -value : value;
}

/** The leading number of a text, or nothing when the text does not begin
    (after blanks and a sign) with a digit or a point and a digit: "nan" and
    "inf" are not numbers here, and the framework's reading of any other text
    would be 0. */
std::optional<double> leadingNumber (const juce::String& text)
{
    auto p = text.getCharPointer();
    p.incrementToEndOfWhitespace();
    auto digits = p;
    if (*digits == '-' || *digits == '+')
        ++digits;
    if (*digits == '.')
        ++digits;
    if (! juce::CharacterFunctions::isDigit (*digits))
        return std::nullopt;
    return juce::String (p).getDoubleValue();
}
} // namespace

bool SettingKey::allows (double value) const
{
    if (! std::isfinite (value))
        return false;
    return (value >= lowest && value <= highest) || (alsoAllowed != nullptr && alsoAllowed (value));
}

std::optional<SettingKey::Value> SettingKey::read (const juce::String& stored) const
{
    if (std::holds_alternative<juce::String> (defaultValue))
        return Value (stored);
    if (std::holds_alternative<bool> (defaultValue))
    {
        const auto first = stored.trimStart()[0];
        return Value (first == '1' || first == 't' || first == 'T' || first == 'y' || first == 'Y');
    }
    if (std::holds_alternative<int> (defaultValue))
    {
        const auto value = leadingInteger (stored);
        if (! value || ! allows ((double) *value))
            return std::nullopt;
        return Value ((int) *value);
    }
    const auto value = leadingNumber (stored);
    if (! value || ! allows (*value))
        return std::nullopt;
    return Value (*value);
}
