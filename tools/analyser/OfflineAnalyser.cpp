#include "OfflineAnalyser.h"

#include "WavHeaderCheck.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace corvane
{

namespace
{
/** Fixed notation with enough decimals for 1e-4 accuracy, trailing zeros trimmed. */
std::string fixedTrimmed (long double v, int decimals)
{
    if (! std::isfinite (v))
        return "null"; // JSON has no NaN or infinity
    char text[64];
    std::snprintf (text, sizeof (text), "%.*Lf", decimals, v);
    std::string s (text);
    if (s.find ('.') != std::string::npos)
    {
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.')
            s += '0';
    }
    return s == "-0.0" ? "0.0" : s;
}

std::string scientific (long double v)
{
    if (! std::isfinite (v))
        return "null";
    char text[64];
    std::snprintf (text, sizeof (text), "%.3Le", v);
    // JSON readers take numbers as doubles: one beyond a double once printed
    // (the evaluator's -DBL_MAX for a pass that read no candidate rounds up to
    // -1.798e+308) would be read as an infinity.
    if (! std::isfinite (std::strtod (text, nullptr)))
        return "null";
    return text;
}
} // namespace

OfflineAnalyser::OfflineAnalyser (const OfflineOptions& o, std::ostream& output)
    : options (o),
      out (output)
{}

std::string OfflineAnalyser::noteToJson (const SingleNoteReading& note, const Tuning& tuning)
{
    if (! note.present || note.string < 0 || note.string >= numStrings)
        return "null";
    return "{\"name\":\"" + noteName (note.nearest, tuning.flats) + "\",\"hz\":" + fixedTrimmed (note.hz, 3) +
        ",\"cents\":" + fixedTrimmed (note.cents, 1) + ",\"string\":\"" + tuning.label (note.string) +
        "\",\"string_cents\":" + fixedTrimmed (note.stringCents, 1) + "}";
}

std::string OfflineAnalyser::passToJson (int pass, double time, const std::vector<StringState>& states, const SingleNoteReading& note,
                                         const Tuning& tuning)
{
    std::string line = "{\"pass\":" + std::to_string (pass) + ",\"time\":" + fixedTrimmed (time, 4) + ",\"strings\":[";
    for (size_t i = 0; i < states.size(); ++i)
    {
        const auto& s = states[i];
        line += (i > 0 ? "," : "");
        line += "{\"name\":\"" + s.name + "\",\"detected\":" + (s.detected ? "true" : "false") +
            ",\"hz\":" + fixedTrimmed (s.fineHz > 0 ? s.fineHz : s.best.frequency, 6) + ",\"power\":" + scientific (s.best.power) +
            ",\"threshold\":" + scientific (s.threshold) + ",\"offset\":" + fixedTrimmed (s.meanOffset, 6) +
            ",\"target_hz\":" + fixedTrimmed (s.targetHz, 6) + ",\"cents\":" + fixedTrimmed (centsFrom (s.targetHz, s.readingHz()), 3);
        if (s.overtoneOf >= 0 && (size_t) s.overtoneOf < states.size())
            line += ",\"overtone_of\":\"" + states[(size_t) s.overtoneOf].name + "\"";
        line += "}";
    }
    return line + "],\"note\":" + noteToJson (note, tuning) + "}";
}

int OfflineAnalyser::run (std::ostream& err)
{
    const auto path = options.input.getFullPathName();
    // Refused before anything is read: the picture is written over its file, and
    // a folder is never deleted to make room for it.
    if (options.picture != juce::File() && options.picture.isDirectory())
    {
        err << "--picture names a folder (" << options.picture.getFullPathName() << "); give a file name for the PNG\n";
        return 2;
    }

    const auto header = checkWavFile (path.toStdString());
    if (! header.layout)
    {
        err << "Cannot read " << path << ": " << header.problem << "\n";
        return 2;
    }

    // Only the WAV reader, whose header was checked above.
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileInputStream> (options.input);
    std::unique_ptr<juce::AudioFormatReader> reader (stream->openedOk() ? wav.createReaderFor (stream.release(), true) : nullptr);
    if (reader == nullptr)
    {
        err << "Cannot read " << path << ": not an audio file this program understands\n";
        return 2;
    }

    sampleRate = reader->sampleRate;
    if (! isSupportedDeviceRate (sampleRate))
    {
        err << "Illegal sample rate: " << (int) sampleRate << "\n";
        return 2;
    }

    // What the file holds, not what its header claims: a cut-off recording is
    // analysed as far as it goes, never padded with made-up silence.
    const auto length = std::min<juce::int64> (reader->lengthInSamples, (juce::int64) header.layout->frames());
    if (header.layout->clipped())
        err << "Warning: " << path << " ends before its samples do: the header declares "
            << seconds ((double) header.layout->declaredFrames()) << ", the file holds " << seconds ((double) length)
            << "; analysing what is there\n";

    analysis.noCalcsInAverage = options.noCalcsInAverage;
    if (options.threshold)
        analysis.thresholds.fill ((long double) *options.threshold);
    else
        analysis.setAdaptiveWindowBuffers (options.adaptiveFrames);

    analysis.signalPath.humFilterOn = options.humHz != 0;
    analysis.signalPath.use60HzFilter = options.humHz == 60;
    analysis.setFftOrder (options.fftOrder);
    analysis.setSampleRate (sampleRate);
    if (! analysis.setTuning (options.tuning))
    {
        err << readable::whyUnreadable (options.tuning) << "\n";
        return 2;
    }
    analysis.evaluator.setAdaptive (! options.threshold.has_value());

    if (options.picture != juce::File())
    {
        if (options.show.spectrumEnabled)
            analysis.setSpectrumEnabled (true);
        options.show.flatNoteNames = options.tuning.flats;
        picture = std::make_unique<TunerPicture> (pictureImage);
        // The strobe of a file is a still frame (the stripes where they start),
        // the same on every run: its clock stands still.
        if (options.show.strobe)
            picture->clock = [] { return std::chrono::steady_clock::time_point {}; };
        picture->buildStringLabels (analysis.scale, analysis.evaluator.stringStates);
        drawPicture();
    }

    juce::AudioBuffer<float> block (1, options.blockSize);
    for (juce::int64 position = 0; position < length; position += options.blockSize)
    {
        const int n = (int) std::min<juce::int64> (options.blockSize, length - position);
        reader->read (&block, 0, n, position, true, false); // channel 0 only
        analysis.signalPath.processBlock (block.getReadPointer (0), n);
    }

    out.flush();

    if (passPerFrame.passCount() == 0)
    {
        const double frameSamples = (double) analysis.signalPath.getFftSize() * analysis.signalPath.getDecimationFactor();
        err << "Cannot analyse " << path << ": its " << seconds ((double) length)
            << " of sound is too short for one analysis pass, which needs " << seconds (frameSamples) << " (--fft-order "
            << options.fftOrder << ")\n";
        return 2;
    }

    if (picture != nullptr)
        return writePicture (err);
    return 0;
}

void OfflineAnalyser::drawPicture()
{
    // The same snapshot of a pass as the Tune tab draws.
    analysis.fillSnapshot (snapshot);
    picture->draw (options.show, snapshot);
}

std::string OfflineAnalyser::seconds (double samples) const
{
    return fixedTrimmed (samples / sampleRate, 3) + " s";
}

int OfflineAnalyser::writePicture (std::ostream& err)
{
    // Written over the file in place (truncated first): a path that became a
    // folder meanwhile fails to open instead of being removed.
    juce::FileOutputStream stream (options.picture);
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! stream.setPosition (0) || stream.truncate().failed() || ! png.writeImageToStream (pictureImage, stream))
    {
        err << "Cannot write the picture " << options.picture.getFullPathName() << "\n";
        return 2;
    }
    return 0;
}

void OfflineAnalyser::reportPass()
{
    if (! options.readings)
        reportReading();
    if (picture != nullptr) // every pass, so fades and scales evolve as on screen
        drawPicture();
}

void OfflineAnalyser::reportReading()
{
    // Inside the pass or the hop: the input sample that ended it.
    const double time = (double) analysis.signalPath.currentInputSampleNumber() / sampleRate;
    out << passToJson (passPerFrame.passCount(), time, analysis.evaluator.stringStates, analysis.singleNote, analysis.getTuning()) << '\n';
}

} // namespace corvane
