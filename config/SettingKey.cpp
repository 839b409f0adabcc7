#include "SettingKey.h"

#include "analysis/StrictNumber.h"

#include <cmath>
#include <limits>
#include <string>

namespace
{
/** A stored value is read as a whole: blanks around it are allowed, anything
    else after the number ("1 fret", "441.5 Hz") makes it no number at all. */
std::string wholeText (const juce::String& stored)
{
    return stored.trim().toStdString();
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
        // The program writes 1 and 0; a hand edit may spell the words (or their
        // first letters, as the framework reads them). Anything
        // else ("nan", "2", "on?") is no answer: the default stands in, and the
        // file's reader says so.
        const auto word = stored.trim();
        for (const auto* yes : { "1", "true", "yes", "t", "y" })
            if (word.equalsIgnoreCase (yes))
                return Value (true);
        for (const auto* no : { "0", "false", "no", "f", "n" })
            if (word.equalsIgnoreCase (no))
                return Value (false);
        return std::nullopt;
    }
    if (std::holds_alternative<int> (defaultValue))
    {
        const auto value = corvane::parseWholeNumber (wholeText (stored), std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        if (! value || ! allows ((double) *value))
            return std::nullopt;
        return Value ((int) *value);
    }
    const auto value =
        corvane::parseDecimalNumber (wholeText (stored), std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max());
    if (! value || ! allows (*value))
        return std::nullopt;
    return Value (*value);
}
