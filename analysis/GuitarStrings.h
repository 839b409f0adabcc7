#pragma once

#include <cstdint>

/** The six strings of standard tuning, indexed 0..5 as E2 A2 D3 G3 B3 E4 everywhere.
    Off-tune values and reference tones use these whole-hertz frequencies. */
namespace corvane
{
constexpr int numStrings = 6;
constexpr uint32_t stringNominalHz[numStrings] = { 82, 110, 147, 196, 247, 330 };
constexpr const char* stringNames[numStrings] = { "E2", "A2", "D3", "G3", "B3", "E4" };
} // namespace corvane
