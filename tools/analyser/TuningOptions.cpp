/*
 * Keeps the tuning, pitch and capo in separate fields as take() meets them, a repeated option
 * replacing the earlier value, and leaves judging the combination to result().
 */
#include "TuningOptions.h"

#include "analysis/StrictNumber.h"
#include "analysis/ReadableRange.h"

namespace corvane
{

bool TuningOptions::take (const std::string& option, const char* value, std::string& error)
{
    if (option == "--tuning")
    {
        // A std::string cannot be built from null, so a missing value becomes empty text.
        const std::string text = value != nullptr ? value : "";
        if (auto preset = Tuning::preset (text))
            tuning = *preset;
        else if (auto custom = Tuning::custom (text))
            tuning = *custom;
        else
            error = "--tuning needs a preset name (see --list-tunings) or six notes such as D2,A2,D3,G3,B3,E4";
        // True even for a bad value: the option was recognised, and only error tells of the
        // failure.
        return true;
    }
    if (option == "--a4")
    {
        const auto hz = value != nullptr ? parseDecimalNumber (value, lowestA4Hz, highestA4Hz) : std::nullopt;
        if (hz && isValidA4 (*hz))
            a4Hz = *hz;
        else
            error = "--a4 needs a pitch from 400.0 to 480.0 Hz in steps of 0.1";
        return true;
    }
    if (option == "--capo")
    {
        const auto fret = value != nullptr ? parseWholeNumber (value, 0, highestCapo) : std::nullopt;
        if (fret)
            capo = (int) *fret;
        else
            error = "--capo needs a fret from 0 to " + std::to_string (highestCapo);
        return true;
    }
    return false;
}

std::optional<Tuning> TuningOptions::result (std::string& error) const
{
    auto t = tuning;
    // Replaces the pitch and capo the tuning came with, so --capo 2 given before --tuning still
    // counts.
    t.a4Hz = a4Hz;
    t.capo = capo;
    // Overwrites any message from take() in the same string, so check that first.
    error = readable::whyUnreadable (t);
    if (! error.empty())
        return std::nullopt;
    return t;
}

void TuningOptions::listPresets (std::ostream& out)
{
    // Looks each name up as --tuning does, so the line shows what that name selects.
    for (const auto& p : tuningPresets())
        out << p.name << ": " << Tuning::preset (p.name)->labelLine() << '\n';
}

} // namespace corvane
