/*
 * Reads a whole text as a number through one std::from_chars template; both parsers then hold the
 * value to the caller's inclusive bounds and answer nullopt on refusal.
 */
#include "StrictNumber.h"

#include <charconv>
#include <cmath>

namespace corvane
{

namespace
{
template <typename Number>
std::optional<Number> readWholeText (std::string_view text)
{
    Number value {};
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars (text.data(), end, value);
    if (error != std::errc() || stop != end)
        return std::nullopt; // not a number, out of the type's range, or text after it
    return value;
}
} // namespace

std::optional<long long> parseWholeNumber (std::string_view text, long long low, long long high)
{
    const auto value = readWholeText<long long> (text);
    if (! value || *value < low || *value > high)
        return std::nullopt;
    return value;
}

std::optional<double> parseDecimalNumber (std::string_view text, double low, double high)
{
    const auto value = readWholeText<double> (text);
    // from_chars also accepts "inf" and "nan", and NaN fails neither comparison, so the bounds
    // alone would let it through.
    if (! value || ! std::isfinite (*value) || *value < low || *value > high)
        return std::nullopt;
    return value;
}

} // namespace corvane
