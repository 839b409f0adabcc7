#pragma once

#include "analysis/Tuning.h"

#include <optional>
#include <ostream>
#include <string>

namespace corvane
{

/**
    The analyser's tuning options: --tuning NAME|NOTES, --a4 HZ, --capo N, in any
    order, combined once all are read (a capo is checked against the tuning and
    pitch it ends up with).
*/
class TuningOptions
{
public:
    /** Takes `option` with its value when it is one of the tuning options: true
        then, with `error` set when the value is bad. False for other options. */
    bool take (const std::string& option, const char* value, std::string& error);

    /** --tuning, --a4 or --capo. */
    static bool isTuningOption (const std::string& option) { return option == "--tuning" || option == "--a4" || option == "--capo"; }

    /** The tuning asked for, or the reason it cannot be read. */
    std::optional<Tuning> result (std::string& error) const;

    /** --list-tunings: one line per preset, "Drop D: D2 A2 D3 G3 B3 E4". */
    static void listPresets (std::ostream& out);

private:
    Tuning tuning;
    double a4Hz = defaultA4Hz;
    int capo = 0;
};

} // namespace corvane
