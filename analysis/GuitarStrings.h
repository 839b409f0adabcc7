#pragma once

/** The six strings, indexed 0..5 from the lowest everywhere. Their notes and
    target frequencies come from the tuning (Tuning.h). */
namespace corvane
{
constexpr int numStrings = 6;
/** The strings' names in standard tuning (E2 A2 D3 G3 B3 E4): the per-string
    settings keys are formed from them whatever the tuning. */
constexpr const char* stringNames[numStrings] = { "E2", "A2", "D3", "G3", "B3", "E4" };
} // namespace corvane
