// corvane-analyze: runs a WAV recording through the tuner's analysis and prints
// one JSON line per analysis pass. See README.md for the options.

#include "OfflineAnalyser.h"
#include "TuningOptions.h"

#include <iostream>

namespace
{
const char* const usageText =
    "usage: corvane-analyze [--block N] [--fft-order P] [--average N]\n"
    "                       [--threshold V | --adaptive-frames N] [--hum 50|60]\n"
    "                       [--tuning NAME|NOTES] [--a4 HZ] [--capo N]\n"
    "                       [--picture FILE.png [--show-fft] [--show-spectrum] [--show-threshold] [--show-values]] FILE.wav\n"
    "       corvane-analyze --list-tunings\n"
    "       corvane-analyze --help\n";

// Prints to standard error, keeping standard output for results, and returns the status that main
// passes on as its own.
int usage (const char* message)
{
    std::cerr << message << "\n"
              << usageText;
    return 2;
}

// Accepts digits only, so "+5", "-5" and "5.0" are refused. The empty check is needed because an
// empty string holds no forbidden character. `value` is written before the range test: "17" with
// the range 5 to 16 stores 17 and returns false, so a caller must not go on with it after a
// failure.
bool parseInt (const char* text, int low, int high, int& value)
{
    const juce::String s (text);
    if (! s.containsOnly ("0123456789") || s.isEmpty())
        return false;
    value = s.getIntValue();
    return value >= low && value <= high;
}
} // namespace

int main (int argc, char** argv)
{
    corvane::OfflineOptions options;
    corvane::TuningOptions tuningOptions;
    bool haveFile = false;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        const bool hasValue = i + 1 < argc;
        // Only looks ahead: i stays on the option, and each branch that uses the value steps over
        // it with its own ++i. Without that step the value would be read again as an argument, for
        // instance as the input file. hasValue tells a missing value from an empty one.
        const char* value = hasValue ? argv[i + 1] : "";

        if (arg == "--help" || arg == "-h")
        {
            std::cout << "Runs a WAV recording (channel 0) through the tuner's analysis and prints one\n"
                         "JSON line per analysis pass. Thresholds are adaptive unless --threshold is given.\n\n"
                      << usageText;
            return 0;
        }
        if (arg == "--list-tunings")
        {
            corvane::TuningOptions::listPresets (std::cout);
            return 0;
        }
        // Offered every argument that is not a help or list request, before the options below. A
        // true result with no error means the option and its value were taken, hence the extra
        // ++i; a false one lets the argument fall through. A missing value is passed as null, not
        // as the empty text.
        if (std::string error; tuningOptions.take (arg.toStdString(), hasValue ? value : nullptr, error))
        {
            if (! error.empty())
            {
                std::cerr << error << "\n"; // one line
                return 2;
            }
            ++i;
            continue;
        }
        if (arg == "--block")
        {
            if (! hasValue || ! parseInt (value, 1, 1 << 20, options.blockSize)) return usage ("--block needs a size of 1 or more samples");
            ++i;
        }
        else if (arg == "--fft-order")
        {
            if (! hasValue || ! parseInt (value, 5, 16, options.fftOrder)) return usage ("--fft-order needs an order from 5 to 16");
            ++i;
        }
        else if (arg == "--average")
        {
            if (! hasValue || ! parseInt (value, 1, 1000, options.noCalcsInAverage)) return usage ("--average needs a count of 1 or more");
            ++i;
        }
        else if (arg == "--adaptive-frames")
        {
            if (! hasValue || ! parseInt (value, 1, 1000, options.adaptiveFrames)) return usage ("--adaptive-frames needs a count of 1 or more");
            ++i;
        }
        else if (arg == "--threshold")
        {
            const juce::String v (value);
            // The minus sign is in the permitted set for exponents such as 2e-3, so a negative
            // number such as -3 passes the character test and is stopped by the comparison with
            // zero.
            if (! hasValue || ! v.containsOnly ("0123456789.eE+-") || v.getDoubleValue() < 0.0) return usage ("--threshold needs a value of 0 or more");
            options.threshold = v.getDoubleValue();
            ++i;
        }
        else if (arg == "--hum")
        {
            if (! hasValue || (juce::String (value) != "50" && juce::String (value) != "60")) return usage ("--hum takes 50 or 60");
            options.humHz = juce::String (value).getIntValue();
            ++i;
        }
        else if (arg == "--picture")
        {
            if (! hasValue) return usage ("--picture needs a file name");
            options.picture = juce::File::getCurrentWorkingDirectory().getChildFile (value);
            ++i;
        }
        else if (arg == "--show-fft")
            options.show.spectrumEnabled = true;
        else if (arg == "--show-spectrum")
            options.show.showSpectrum = true;
        else if (arg == "--show-threshold")
            options.show.showThreshold = true;
        else if (arg == "--show-values")
            options.show.showStringsOffTuneValues = true;
        else if (arg.startsWith ("--") || haveFile)
        {
            // Reached by an unknown option and by a second file name alike. The temporary string
            // lives until the whole return expression is done, so the raw pointer stays valid
            // while usage() prints it.
            return usage (("Unknown argument: " + arg).toRawUTF8());
        }
        else
        {
            // The name is resolved against the working directory; an absolute path is used as it
            // is.
            options.input = juce::File::getCurrentWorkingDirectory().getChildFile (arg);
            haveFile = true;
        }
    }

    if (! haveFile)
        return usage ("No input file given");

    std::string tuningError;
    // Needs the finished loop, since the tuning options are gathered one by one in tuningOptions.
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
