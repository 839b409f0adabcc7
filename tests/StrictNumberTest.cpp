// Strict parsing of numbers typed as command-line values.

#include "analysis/StrictNumber.h"

#include <gtest/gtest.h>

#include <string>

// The range limits count as inside it, and a refused text must give nullopt, not the number its
// leading characters would form.
TEST (StrictNumber, ReadsWholeNumbersOnlyWhenTheWholeTextIsOneInRange)
{
    struct Case
    {
        const char* text;
        std::optional<long long> expected;
    };
    const Case cases[] = {
        { "512", 512 },
        { "1", 1 },
        { "1048576", 1048576 },
        { "007", 7 },
        { "0", std::nullopt },                    // below the range
        { "1048577", std::nullopt },              // above it
        { "4294967297", std::nullopt },           // 2^32 + 1: must not wrap to 1
        { "99999999999999999999", std::nullopt }, // beyond any integer type
        { "-1", std::nullopt },
        { "", std::nullopt },
        { " 5", std::nullopt },
        { "5 ", std::nullopt },
        { "+5", std::nullopt },
        { "5.0", std::nullopt },
        { "1e3", std::nullopt },
        { "0x10", std::nullopt },
        { "e", std::nullopt },
        { "twelve", std::nullopt },
    };
    // 1 << 20 is 1048576, so "1" and "1048576" sit exactly on the limits while "0" and "1048577"
    // lie one step outside. The quotes around the streamed text keep the empty and space-padded
    // rows readable in a failure message.
    for (const auto& c : cases)
        EXPECT_EQ (corvane::parseWholeNumber (c.text, 1, 1 << 20), c.expected) << '"' << c.text << '"';

    // The table's range starts at 1, so "-1" fails there on range alone; this range shows that a
    // minus sign itself is accepted.
    EXPECT_EQ (corvane::parseWholeNumber ("-3", -7, 7), -3);
}

TEST (StrictNumber, ReadsDecimalNumbersOnlyWhenFiniteAndInRange)
{
    struct Case
    {
        const char* text;
        std::optional<double> expected;
    };
    const Case cases[] = {
        { "0", 0.0 },
        { "10", 10.0 },
        { "0.25", 0.25 },
        { ".5", 0.5 },
        { "5.", 5.0 },
        { "2e3", 2000.0 },
        { "1.5E-2", 0.015 },
        { "1e308", 1e308 },
        { "-1", std::nullopt },    // below the range
        { "1e309", std::nullopt }, // too large for a double: not infinity
        { "inf", std::nullopt },
        { "infinity", std::nullopt },
        { "nan", std::nullopt },
        { "e", std::nullopt },
        { ".", std::nullopt },
        { "+-e", std::nullopt },
        { "+5", std::nullopt },
        { "", std::nullopt },
        { "1e", std::nullopt },
        { "2,5", std::nullopt }, // a decimal comma is not read as 2
        { "5 ", std::nullopt },
        { "0x1p3", std::nullopt },
    };
    // With the largest finite double as upper limit, the range excludes no positive finite value.
    // The comparison is exact, so "1.5E-2" must give the very double that the literal 0.015 does.
    for (const auto& c : cases)
        EXPECT_EQ (corvane::parseDecimalNumber (c.text, 0.0, std::numeric_limits<double>::max()), c.expected) << '"' << c.text << '"';

    EXPECT_EQ (corvane::parseDecimalNumber ("440.5", 400.0, 480.0), 440.5);
    // A value just past the limit is refused, not clamped to 480.
    EXPECT_EQ (corvane::parseDecimalNumber ("480.01", 400.0, 480.0), std::nullopt);
}
