#pragma once

#include "Tuning.h"

namespace corvane
{

/**
    The one clear note of the moment, when a single note sounds rather than a
    strum or a chord: what a chromatic tuner shows. Filled by the analysis pass,
    read by the picture, the analyser and the plug-in's ports. Plain values, so a
    copy is a snapshot and nothing here allocates.
*/
struct SingleNoteReading
{
    bool present = false;   // one clear note sounds; every other field is meaningless while false
    double hz = 0;          // the note's measured frequency
    MidiNote nearest = -1;  // the nearest equal-tempered note at the current A4
    double cents = 0;       // from `nearest` (-50 .. +50)
    int string = -1;        // the tuning's string it belongs to (nearest target in cents)
    double stringCents = 0; // from that string's target; negative when the string must go up
    double clarity = 0;     // 0..1: how plainly one periodic note sounds
};

} // namespace corvane
