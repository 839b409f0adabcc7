#pragma once

#include "FrequencyScale.h"
#include "GoertzelBank.h"
#include "SingleNote.h"
#include "StringEvaluator.h"

#include <vector>

namespace corvane
{

/**
    What one analysis pass found, whole, as the tuner picture shows it (with
    the fine readings of the strings and the single note brought up to date
    since, when the engine publishes between passes): per string
    whether it sounds (`detected`), its reading (`best`), its offset
    (`meanOffset`), its threshold and its overtone mark (`overtoneOf`), with its
    name and target; the single clear note; the candidate powers; and the FFT
    magnitudes while the spectrum is on.

    The engine's analysis thread fills one after each pass and hands it over whole
    (engine/SnapshotExchange.h): whoever reads a snapshot sees one pass, never
    parts of two, and never writes it. Plain values: copying one into a snapshot
    of the same sizes allocates nothing.
*/
struct TunerSnapshot
{
    long pass = 0;              // the pass's number since the engine started (0: no pass yet)
    long reading = 0;           // the reading's number: passes and the updates between them (SignalPath::readingsPerSecond)
    FrequencyScale scale;       // the shown range and the frame's bin figures
    int stringMarksVersion = 0; // changes with the strings' targets or the shown range: the picture's marks follow
    std::vector<StringState> strings;
    SingleNoteReading note;
    std::vector<GoertzelBin> bins;
    bool spectrumEnabled = false;
    std::vector<double> spectrum; // FFT magnitudes up to the highest shown bin; empty while the spectrum is off
    bool flatNoteNames = false;   // the tuning spells its notes with flats
    bool impulseTestMode = false;

    const double* spectrumOrNull() const noexcept { return spectrumEnabled && ! spectrum.empty() ? spectrum.data() : nullptr; }
};

} // namespace corvane
