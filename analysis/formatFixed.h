#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdio>

/** The value rounded to n decimals (half away from zero, in long double) and printed
    with exactly n decimals: formatFixed (0.15, 3) is "0.150". */
inline juce::String formatFixed (long double value, int decimals)
{
    const long double scale = powl (10.0L, (long double) decimals);
    long double rounded = roundl (value * scale) / scale;
    if (rounded == 0)
        rounded = 0; // -0.04 rounds to zero: show "0.0", not "-0.0"
    char text[64];
    std::snprintf (text, sizeof (text), "%.*Lf", decimals, rounded);
    return text;
}
