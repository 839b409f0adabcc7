#pragma once

#include <vector>

namespace corvane
{

/**
    The shown off-tune value: the mean of a string's latest readings (up to the
    "Average ... calculations" setting), newest first. A steady note keeps that
    mean; a peg turn would take as many passes to arrive, and a player turning a
    peg overshoots. So when a new reading leaves the spread of the held ones by
    more than `restartMarginHz`, the average restarts from it: after a turn the
    shown value is the new pitch within two passes (the pass whose frame saw the
    turn, then the first one after it).

    Works on the record's vector, newest first, which build() sizes to the
    average's length: clearing keeps its capacity and it never grows past it, so
    adding allocates nothing (the LV2 plug-in runs the pass on the host's audio
    thread).
*/
namespace shownValue
{
/** A steady note's readings stay within a candidate step or two (0.1 Hz apart);
    a turn the player means is 0.6 Hz or more. */
constexpr long double restartMarginHz = 0.15L;

/** Adds a reading: restarts the average when it leaves the spread of the held
    ones, else drops the oldest beyond `length`. Returns the new mean. */
long double add (std::vector<long double>& recent, int length, long double offset);

/** A pass without a reading: the oldest one drops out. */
void miss (std::vector<long double>& recent);

} // namespace shownValue
} // namespace corvane
