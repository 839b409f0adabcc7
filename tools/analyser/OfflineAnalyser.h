#pragma once

#include "engine/PassPerFrame.h"
#include "analysis/TunerPicture.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>
#include <ostream>

namespace corvane
{

/** What the offline analyser was asked to do. */
struct OfflineOptions
{
    juce::File input;
    int blockSize = 512;
    int fftOrder = 8;
    int noCalcsInAverage = 5;
    std::optional<double> threshold; // one fixed threshold for all strings
    int adaptiveFrames = 3;          // adaptive mode (used when no threshold is given)
    int humHz = 0;                   // 0, 50 or 60
    Tuning tuning;                   // standard at 440 Hz unless chosen
    juce::File picture;              // when set: the tuner picture after the last pass, as PNG
    DisplaySwitches show { false, false, true, false, false, false, false };
    bool readings = false; // one line per reading (passes and the updates between them), not per pass
};

/**
    Runs a recording through the tuner's own analysis classes, in device-sized
    blocks, with one analysis pass right after every completed frame and the
    readings brought up to date between passes as the tuner does, and writes one
    JSON line per pass (or, with `readings`, per reading).
*/
class OfflineAnalyser
{
public:
    OfflineAnalyser (const OfflineOptions& options, std::ostream& out);

    /** Returns the process exit status: 0 on success, 2 on input that cannot be
        read or is too short for one pass (with one line on `err`). A file that
        ends before its samples do is analysed as far as it goes, with a warning
        on `err`. */
    int run (std::ostream& err);

    /** The pass's JSON line, without the newline. */
    static std::string passToJson (int pass, double time, const std::vector<StringState>& states, const SingleNoteReading& note = {},
                                   const Tuning& tuning = {});
    /** The pass's single clear note: {"name":"D#4","hz":311.13,"cents":0.4,"string":"E4","string_cents":-99.6}, or null. */
    static std::string noteToJson (const SingleNoteReading& note, const Tuning& tuning);

private:
    void reportPass();
    void reportReading();
    int writePicture (std::ostream& err);
    /** Draws the last pass into the picture, every pass, so fades and scales evolve as on screen. */
    void drawPicture();
    std::string seconds (double samples) const;

    OfflineOptions options;
    std::ostream& out;
    TunerAnalysis analysis;
    PassPerFrame passPerFrame { analysis, [this] { reportPass(); },
                                [this] {
                                    if (options.readings)
                                        reportReading();
                                } };
    juce::Image pictureImage { juce::Image::ARGB, TunerPictureSize::width, TunerPictureSize::height, true };
    std::unique_ptr<TunerPicture> picture;
    TunerSnapshot snapshot; // the pass drawn, as the engine publishes it
    double sampleRate = 0.0;
};

} // namespace corvane
