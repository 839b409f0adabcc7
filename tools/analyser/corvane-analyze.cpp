// corvane-analyze: runs a WAV recording through the tuner's analysis and prints
// one JSON line per analysis pass. See README.md for the options.

#include "OfflineAnalyser.h"
#include "analysis/StrictNumber.h"
#include "TuningOptions.h"

#include <iostream>
#include <limits>
#include <optional>
#include <string>

namespace
{
// Shared by --help, which prints it on standard output, and usage(), which prints it on standard
// error. It is written by hand, so an option added to main's branches needs a line here too.
const char* const usageText =
    "usage: corvane-analyze [--block N] [--fft-order P] [--average N]\n"
    "                       [--threshold V | --adaptive-frames N] [--hum 50|60]\n"
    "                       [--tuning NAME|NOTES] [--a4 HZ] [--capo N] [--readings]\n"
    "                       [--picture FILE.png [--unit hz|cents|strobe] [--show-fft] [--show-spectrum] [--show-threshold]\n"
    "                                           [--show-values]] FILE.wav\n"
    "       corvane-analyze --list-tunings\n"
    "       corvane-analyze --help\n";

// Hands back the exit status so that main can leave with one return statement. The message stays
// off standard output, where a program reading the JSON lines would take it for data.
int usage (const std::string& message)
{
    std::cerr << message << "\n" << usageText;
    return 2;
}

/** What is wrong with an option's value, or nothing. */
using Problem = std::optional<std::string>;

/** ", not "VALUE"" for a value that was given; nothing for one that is missing. */
std::string notGiven (const char* value)
{
    // The null test must come first, because adding a null character pointer to a std::string is
    // undefined.
    return value != nullptr ? std::string (", not \"") + value + "\"" : std::string();
}

/** Reads `value` (null when the option came last) as a whole number in [low, high]. */
Problem readWhole (const char* option, const char* value, int low, int high, int& into)
{
    // A missing value and a refused one both end as an empty optional, so one test covers them,
    // and `into` keeps its old value. For --fft-order 17 the message reads: --fft-order needs a
    // whole number from 5 to 16, not "17".
    const auto n = value != nullptr ? corvane::parseWholeNumber (value, low, high) : std::nullopt;
    if (! n)
        return std::string (option) + " needs a whole number from " + std::to_string (low) + " to " + std::to_string (high) +
            notGiven (value);
    into = (int) *n;
    return std::nullopt;
}
} // namespace

// Collects the whole command line before any analysis starts, then returns the analyser's own
// result as the exit status. Mistakes found here give 2. --help and --list-tunings return 0 as
// soon as they are reached, so later arguments are not looked at, while an earlier mistake is
// still reported.
int main (int argc, char** argv)
{
    corvane::OfflineOptions options;
    corvane::TuningOptions tuningOptions;
    bool haveFile = false;
    bool optionsEnded = false; // after "--" every argument is a file name

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg (argv[i]);
        // The value of an option that takes one: the next argument (null when there is none).
        const auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        Problem problem;

        // Tested before the options so that after "--" a name such as -take.wav is accepted as the
        // input file; without "--" it would end as an unknown option. A lone "-" counts as a file
        // name too.
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-')
        {
            if (haveFile)
                return usage ("Only one input file can be given; also given: " + arg);
            options.input = juce::File::getCurrentWorkingDirectory().getChildFile (arg);
            haveFile = true;
        }
        else if (arg == "--")
            optionsEnded = true;
        else if (arg == "--help" || arg == "-h")
        {
            std::cout << "Runs a WAV recording (channel 0) through the tuner's analysis and prints one\n"
                         "JSON line per analysis pass. Thresholds are adaptive unless --threshold is given.\n\n"
                      << usageText;
            return 0;
        }
        else if (arg == "--list-tunings")
        {
            corvane::TuningOptions::listPresets (std::cout);
            return 0;
        }
        else if (corvane::TuningOptions::isTuningOption (arg))
        {
            std::string error;
            // The branch condition has already claimed the argument, so the error text alone
            // decides whether its value was accepted.
            tuningOptions.take (arg, value(), error);
            if (! error.empty())
            {
                std::cerr << error << "\n"; // one line
                return 2;
            }
        }
        else if (arg == "--block")
            problem = readWhole ("--block", value(), 1, 1 << 20, options.blockSize);
        else if (arg == "--fft-order")
            problem = readWhole ("--fft-order", value(), 5, 16, options.fftOrder);
        else if (arg == "--average")
            problem = readWhole ("--average", value(), 1, 1000, options.noCalcsInAverage);
        else if (arg == "--adaptive-frames")
            problem = readWhole ("--adaptive-frames", value(), 1, 1000, options.adaptiveFrames);
        else if (arg == "--threshold")
        {
            // value() moves i forward on each call, so its result is kept for both the parse and
            // the message; a second call would swallow the next argument.
            const char* v = value();
            options.threshold = v != nullptr ? corvane::parseDecimalNumber (v, 0.0, std::numeric_limits<double>::max()) : std::nullopt;
            if (! options.threshold)
                problem = std::string ("--threshold needs a finite number of 0 or more, such as 12.5 or 2e3") + notGiven (v);
        }
        else if (arg == "--hum")
        {
            const char* v = value();
            const auto hz = v != nullptr ? corvane::parseWholeNumber (v, 50, 60) : std::nullopt;
            // The parse range alone would let 55 through. An empty optional is unequal to both
            // numbers, so a missing or malformed value fails here too, and *hz is read only when
            // it holds 50 or 60.
            if (hz != 50 && hz != 60)
                problem = std::string ("--hum takes 50 or 60") + notGiven (v);
            else
                options.humHz = (int) *hz;
        }
        else if (arg == "--picture")
        {
            const char* v = value();
            if (v == nullptr || *v == 0)
                problem = "--picture needs a file name for the PNG";
            else
                options.picture = juce::File::getCurrentWorkingDirectory().getChildFile (v);
        }
        else if (arg == "--unit")
        {
            // The Tuning tab's choice: the Hz view, the cents view or the strobe
            // view (a still frame: the stripes where they start).
            const char* v = value();
            const std::string unit = v != nullptr ? v : "";
            if (unit != "hz" && unit != "cents" && unit != "strobe")
                problem = std::string ("--unit takes hz, cents or strobe") + notGiven (v);
            else
            {
                // Both flags are written each time, so the last --unit wins outright: strobe
                // followed by cents leaves only offTuneInCents set, and hz clears both.
                options.show.offTuneInCents = unit == "cents";
                options.show.strobe = unit == "strobe";
            }
        }
        else if (arg == "--readings")
            options.readings = true;
        else if (arg == "--show-fft")
            options.show.spectrumEnabled = true;
        else if (arg == "--show-spectrum")
            options.show.showSpectrum = true;
        else if (arg == "--show-threshold")
            options.show.showThreshold = true;
        else if (arg == "--show-values")
            options.show.showStringsOffTuneValues = true;
        else
            return usage ("Unknown option: " + arg);

        if (problem)
            return usage (*problem);
    }

    if (! haveFile)
        return usage ("No input file given");

    std::string tuningError;
    // Called after the loop so that it sees each tuning option, wherever on the command line it
    // stood.
    const auto tuning = tuningOptions.result (tuningError);
    if (! tuning)
    {
        std::cerr << tuningError << "\n";
        return 2;
    }
    options.tuning = *tuning;

    corvane::OfflineAnalyser analyser (options, std::cout);
    return analyser.run (std::cerr);
}
