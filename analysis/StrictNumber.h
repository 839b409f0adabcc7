#pragma once

#include <optional>
#include <string_view>

namespace corvane
{

/**
    Strict readings of numbers typed by a user: the analyser's command-line
    values and the values stored in the settings file. The whole text must
    be the number: no spaces, no leading '+', nothing after it. A value outside
    [low, high], or too large for the type, is refused rather than wrapped or
    clamped, so a typo never turns into a different setting.
*/

/** A whole number such as "512" or "-3". */
std::optional<long long> parseWholeNumber (std::string_view text, long long low, long long high);

/** A finite decimal number such as "440", "0.5", ".5" or "2e3", with '.' as the
    decimal point whatever the locale; infinities, NaN and numbers too large for a
    double are refused. */
std::optional<double> parseDecimalNumber (std::string_view text, double low, double high);

} // namespace corvane
