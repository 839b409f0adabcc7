// The offline analyser: results, independence of the block size, and bad input.

#include "tools/analyser/OfflineAnalyser.h"
#include "PictureReading.h"
#include "TestFolders.h"
#include "tools/test-support/TestSignals.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>

using corvane::test::TempFolder;

namespace
{
/** Writes a WAV (16-bit, or 32-bit float) with the given channels (all of the same length). */
juce::File writeWav (const juce::File& file, double rate, const std::vector<std::vector<float>>& channels, int bits = 16)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, (unsigned) channels.size(), bits, {}, 0));
    const size_t length = channels.empty() ? 0 : channels[0].size();
    juce::AudioBuffer<float> buffer ((int) channels.size(), (int) length);
    for (size_t c = 0; c < channels.size(); ++c)
        buffer.copyFrom ((int) c, 0, channels[c].data(), (int) length);
    writer->writeFromAudioSampleBuffer (buffer, 0, (int) length);
    return file;
}

struct Result
{
    int status;
    std::string out, err;
};

Result analyse (corvane::OfflineOptions options)
{
    std::ostringstream out, err;
    corvane::OfflineAnalyser analyser (options, out);
    const int status = analyser.run (err);
    return { status, out.str(), err.str() };
}

std::vector<juce::var> passes (const std::string& output)
{
    std::vector<juce::var> result;
    for (auto& line : juce::StringArray::fromLines (juce::String (output)))
        if (line.isNotEmpty())
            result.push_back (juce::JSON::parse (line));
    return result;
}
} // namespace

TEST (OfflineAnalyser, ReportsTheStringOfARecordedTone)
{
    TempFolder dir;
    // Channel 0 carries the E2 tone (0.3 Hz above 82.41 Hz), channel 1 something else that must be ignored.
    const double e2 = (double) corvane::Tuning {}.targetHz (0);
    const auto file =
        writeWav (dir / "e2.wav", 44100, { corvane::test::sine (e2 + 0.3, 44100, 2.0), corvane::test::sine (196.0, 44100, 2.0) });
    corvane::OfflineOptions options;
    options.input = file;
    options.threshold = 10.0;
    const auto r = analyse (options);
    ASSERT_EQ (r.status, 0) << r.err;

    const auto p = passes (r.out);
    ASSERT_GE (p.size(), 6u); // 2 s at about 3.4 passes a second
    const auto& last = p.back();
    EXPECT_EQ ((int) last["pass"], (int) p.size());
    // The frame's last analysis sample comes from input sample (256 n - 1) * 50.
    EXPECT_NEAR ((double) last["time"], (((int) last["pass"] * 256 - 1) * 50 + 1) / 44100.0, 1e-4);

    const auto strings = last["strings"];
    ASSERT_EQ (strings.size(), 6);
    EXPECT_EQ (strings[0]["name"].toString(), "E2");
    EXPECT_TRUE ((bool) strings[0]["detected"]);
    EXPECT_NEAR ((double) strings[0]["hz"], e2 + 0.3, 1e-4);
    EXPECT_NEAR ((double) strings[0]["target_hz"], 82.406889, 1e-6);
    EXPECT_NEAR ((double) strings[0]["cents"], 1200 * std::log2 ((e2 + 0.3) / e2), 2e-3);
    EXPECT_NEAR ((double) strings[0]["offset"], 0.3, 1e-4);
    EXPECT_DOUBLE_EQ ((double) strings[0]["threshold"], 10.0);
    EXPECT_FALSE ((bool) strings[3]["detected"]) << "channel 1 leaked into the analysis";
    EXPECT_EQ (strings[5]["name"].toString(), "E4");
}

TEST (OfflineAnalyser, NamesTheStringWhoseOvertoneAnotherStringHears)
{
    // E2 alone, its 2nd partial 7 dB stronger than the fundamental, its 3rd and
    // 4th (next to B3 and E4) 15 and 17 dB below that: adaptive mode.
    TempFolder dir;
    const double rate = 48000, hz = 82.3;
    std::vector<float> signal ((size_t) (3 * rate));
    const double partials[] = { 0.6, 1.3, 0.22, 0.18 };
    for (size_t i = 0; i < signal.size(); ++i)
    {
        const double t = (double) i / rate;
        double v = 0;
        for (int h = 0; h < 4; ++h)
            v += partials[h] * std::sin (2.0 * M_PI * hz * (h + 1) * t);
        signal[i] = (float) (0.1 * std::exp (-0.5 * t) * v);
    }
    corvane::test::mixInto (signal, corvane::test::pinkNoise (rate, 3.0, -60, 3));
    corvane::OfflineOptions options;
    options.input = writeWav (dir / "e2-partials.wav", rate, { signal });
    const auto r = analyse (options);
    ASSERT_EQ (r.status, 0) << r.err;

    int marked = 0;
    const auto p = passes (r.out);
    for (const auto& pass : p)
    {
        const auto strings = pass["strings"];
        EXPECT_FALSE (strings[0].hasProperty ("overtone_of")); // nothing below E2
        for (int s : { 4, 5 })
        {
            if (! strings[s].hasProperty ("overtone_of"))
                continue;
            ++marked;
            EXPECT_EQ (strings[s]["overtone_of"].toString(), "E2");
            EXPECT_FALSE ((bool) strings[s]["detected"]);
        }
        // D3's filters catch the slope of E2's second partial (165 Hz, beyond
        // D3's grid): with E2 the one clear note, that reading is E2's too.
        if (strings[2].hasProperty ("overtone_of"))
        {
            EXPECT_EQ (strings[2]["overtone_of"].toString(), "E2");
            EXPECT_FALSE ((bool) strings[2]["detected"]);
        }
        EXPECT_FALSE ((bool) strings[2]["detected"]) << "D3 lit by E2's second partial";
    }
    EXPECT_GE (marked, (int) p.size()) << "B3 and E4 named as E2's overtones in most passes";
    EXPECT_TRUE ((bool) p.back()["strings"][0]["detected"]);
}

TEST (OfflineAnalyser, ReportsTheSingleNoteOfAStringFarOffItsTarget)
{
    // Half a second of silence, then E4 a semitone flat and 0.4 cents (D#4): a
    // note none of the strings' filters reaches, led to E4.
    TempFolder dir;
    constexpr double rate = 48000;
    const double dSharp4 = 440.0 * std::pow (2.0, -6.0 / 12 + 0.4 / 1200);
    std::vector<float> signal ((size_t) (0.5 * rate), 0.0f);
    const auto note = corvane::test::guitarPluck (dSharp4, rate, 2.5, { 1.0, 0.8, 0.4, 0.2 });
    signal.insert (signal.end(), note.begin(), note.end());
    corvane::OfflineOptions options;
    options.input = writeWav (dir / "d-sharp-4.wav", rate, { signal }, 32);
    const auto r = analyse (options);
    ASSERT_EQ (r.status, 0) << r.err;

    const auto p = passes (r.out);
    ASSERT_GE (p.size(), 8u);
    EXPECT_TRUE (p.front().hasProperty ("note"));
    EXPECT_TRUE (p.front()["note"].isVoid()) << "silence holds no note: " << juce::JSON::toString (p.front()["note"], true);
    const auto last = p.back()["note"];
    EXPECT_EQ (last["name"].toString(), "D#4") << r.out;
    EXPECT_NEAR ((double) last["hz"], dSharp4, 0.01);
    EXPECT_NEAR ((double) last["cents"], 0.4, 0.11);
    EXPECT_EQ (last["string"].toString(), "E4");
    EXPECT_NEAR ((double) last["string_cents"], -99.6, 0.11);
    // No string lit through a partial of the note. (G3 may catch its third
    // partial folded by the six-string decimation to 183 Hz: not a partial.)
    for (const auto& pass : p)
        for (int s : { 0, 1, 2, 4 })
            EXPECT_FALSE ((bool) pass["strings"][s]["detected"]) << "string " << s << " lit at " << (double) pass["time"];
}

TEST (OfflineAnalyser, NonFiniteSamplesCountAsSilenceAndNeverReachTheOutput)
{
    // A float WAV: a second of E2, a burst of NaN and infinities, then A2, with
    // the hum notch on (whose state would keep a NaN for good).
    TempFolder dir;
    const double rate = 48000;
    auto signal = corvane::test::sine (82.3, rate, 1.0, 0.3);
    for (int i = 0; i < 2000; ++i)
        signal.push_back (i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : (i % 3 == 1 ? INFINITY : -INFINITY));
    const auto a2 = corvane::test::sine (110.4, rate, 2.0, 0.3);
    signal.insert (signal.end(), a2.begin(), a2.end());
    const auto file = writeWav (dir / "faulty.wav", rate, { signal }, 32);

    corvane::OfflineOptions options;
    options.input = file;
    options.humHz = 50;
    const auto r = analyse (options);
    ASSERT_EQ (r.status, 0) << r.err;
    const auto lower = juce::String (r.out).toLowerCase();
    EXPECT_FALSE (lower.contains ("nan") || lower.contains ("inf")) << r.out;

    const auto p = passes (r.out);
    ASSERT_GE (p.size(), 8u);
    const auto strings = p.back()["strings"];
    EXPECT_TRUE ((bool) strings[1]["detected"]);
    EXPECT_NEAR ((double) strings[1]["hz"], 110.4, 1e-4);
    for (int s : { 0, 2, 3, 4, 5 })
        EXPECT_FALSE ((bool) strings[s]["detected"]) << s;
}

TEST (OfflineAnalyser, PrintsOnlyNumbersAJsonReaderCanCarry)
{
    // A pass that read no candidate leaves a string's power at the evaluator's
    // -DBL_MAX (in long double), which printed with three decimals rounds beyond
    // a double; a threshold may be unset (NaN).
    std::vector<StringState> states (2);
    states[0].name = "E2";
    states[0].best.power = (long double) -DBL_MAX;
    states[0].threshold = std::numeric_limits<long double>::quiet_NaN();
    states[1].name = "A2";
    states[1].best.power = 1234.5L;
    states[1].threshold = (long double) DBL_MAX;
    const auto line = corvane::OfflineAnalyser::passToJson (1, 0.29, states);

    const auto strings = juce::JSON::parse (juce::String (line))["strings"];
    ASSERT_EQ (strings.size(), 2) << line;
    EXPECT_TRUE (strings[0]["power"].isVoid()) << line; // null
    EXPECT_TRUE (strings[0]["threshold"].isVoid()) << line;
    EXPECT_NEAR ((double) strings[1]["power"], 1234.5, 0.5) << line;
    EXPECT_TRUE (strings[1]["threshold"].isVoid()) << line;
    // Every number in the line reads as a finite double.
    for (const auto& token : juce::StringArray::fromTokens (juce::String (line), ",:[]{}", "\""))
    {
        if (token.containsAnyOf ("0123456789") && ! token.startsWithChar ('"'))
        {
            EXPECT_TRUE (std::isfinite (std::strtod (token.toRawUTF8(), nullptr))) << token;
        }
    }
}

TEST (OfflineAnalyser, GivesIdenticalOutputForEveryBlockSize)
{
    TempFolder dir;
    auto signal = corvane::test::pluck (110.7, 48000, 1.5);
    corvane::test::mixInto (signal, corvane::test::sine (50.0, 48000, 1.5, 0.2));
    const auto file = writeWav (dir / "a2.wav", 48000, { signal });

    corvane::OfflineOptions options;
    options.input = file;
    options.humHz = 50;
    options.blockSize = 512;
    const auto reference = analyse (options);
    ASSERT_EQ (reference.status, 0);
    ASSERT_FALSE (reference.out.empty());

    for (int block : { 1, 37, 64, 1000, 4096, 100000 })
    {
        options.blockSize = block;
        EXPECT_EQ (analyse (options).out, reference.out) << "block " << block;
    }
}

TEST (OfflineAnalyser, RefusesBadInputWithOneClearLine)
{
    TempFolder dir;
    const auto text = dir / "notes.wav";
    text.replaceWithText ("this is not audio");
    const auto slow = writeWav (dir / "slow.wav", 22050, { corvane::test::sine (110, 22050, 0.5) });
    const auto empty = writeWav (dir / "empty.wav", 44100, { {} });
    // One pass at 44100 Hz needs 256 analysis samples of 50 input samples: 0.29 s.
    const auto brief = writeWav (dir / "brief.wav", 44100, { corvane::test::sine (110, 44100, 0.25) });

    struct Case
    {
        juce::File file;
        std::string expected;
    };
    for (const auto& c :
         { Case { dir / "missing.wav", "no such file" }, Case { text, "not a WAV file" }, Case { slow, "Illegal sample rate: 22050" },
           Case { empty, "its 0.0 s of sound is too short for one analysis pass, which needs 0.29 s (--fft-order 8)" },
           Case { brief, "its 0.25 s of sound is too short for one analysis pass, which needs 0.29 s (--fft-order 8)" } })
    {
        corvane::OfflineOptions options;
        options.input = c.file;
        const auto r = analyse (options);
        EXPECT_EQ (r.status, 2) << c.expected;
        EXPECT_NE (r.err.find (c.expected), std::string::npos) << r.err;
        EXPECT_EQ (std::count (r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE (r.out.empty());
    }
}

TEST (OfflineAnalyser, CommandLineReportsUsageErrorsAndRuns)
{
    TempFolder dir;
    const auto file = writeWav (dir / "g3.wav", 8000, { corvane::test::sine (196.0, 8000, 1.0) });

    juce::ChildProcess bad;
    ASSERT_TRUE (bad.start (juce::StringArray { CORVANE_ANALYZE_BINARY, "--hum", "55", file.getFullPathName() }));
    bad.readAllProcessOutput();
    // The pipe can close a moment before the child is reaped, and JUCE reads a
    // still-running child's status as 0: wait for it before asking.
    ASSERT_TRUE (bad.waitForProcessToFinish (10000));
    EXPECT_EQ (bad.getExitCode(), 2u);

    juce::ChildProcess good;
    ASSERT_TRUE (good.start (juce::StringArray { CORVANE_ANALYZE_BINARY, "--fft-order", "7", "--average", "1", "--adaptive-frames", "2",
                                                 file.getFullPathName() }));
    const auto out = good.readAllProcessOutput();
    ASSERT_TRUE (good.waitForProcessToFinish (10000));
    EXPECT_EQ (good.getExitCode(), 0u);
    EXPECT_TRUE (out.startsWith ("{\"pass\":1,\"time\":"));
    EXPECT_GE (juce::StringArray::fromLines (out.trim()).size(), 5);
}

TEST (OfflineAnalyser, DrawsTheTunerPictureAfterTheLastPass)
{
    TempFolder dir;
    const double b3 = (double) corvane::Tuning {}.targetHz (4);
    // An in-tune A2 beside it: two notes keep the six-string view (one alone is drawn large).
    auto twoNotes = corvane::test::sine (b3 + 2.0, 48000, 2.0);
    corvane::test::mixInto (twoNotes, corvane::test::sine ((double) corvane::Tuning {}.targetHz (1), 48000, 2.0));
    const auto file = writeWav (dir / "b3.wav", 48000, { twoNotes });
    corvane::OfflineOptions options;
    options.input = file;
    options.threshold = 1.0;
    options.picture = dir / "picture.png";
    options.show.spectrumEnabled = true;
    options.show.showStringsOffTuneValues = true;
    // An earlier, larger file of that name is written over completely.
    options.picture.replaceWithText (juce::String::repeatedString ("old picture ", 100000));
    ASSERT_EQ (analyse (options).status, 0);
    juce::MemoryBlock png;
    ASSERT_TRUE (options.picture.loadFileAsData (png));
    ASSERT_GT (png.getSize(), 8u);
    EXPECT_EQ (juce::MemoryBlock (png.begin() + png.getSize() - 8, 8), juce::MemoryBlock ("IEND\xae\x42\x60\x82", 8))
        << "the PNG does not end the file";

    const auto image = juce::ImageFileFormat::loadFrom (options.picture);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 770);
    EXPECT_EQ (image.getHeight(), 200);

    // B3 at +2 Hz (14 cents): its arrow starts at the B3 mark (246.94 Hz) in the colour for 14 cents.
    const float markX = (float) ((b3 - 69) * 770.0 / 274.0);
    const auto expected = corvane::TunerPicture::indicatorColour (corvane::centsFrom (b3, b3 + 2.0), 2.0);
    bool found = false;
    for (int y = 150; y < 175 && ! found; ++y)
        for (int x = (int) markX - 3; x <= (int) markX + 3 && ! found; ++x)
            found = image.getPixelAt (x, y) == expected;
    EXPECT_TRUE (found);

    // The FFT curve is drawn too: its black peak stands near 249 Hz.
    const int peakX = juce::roundToInt ((b3 + 2.0 - 69) * 770.0 / 274.0);
    bool black = false;
    for (int y = 0; y < 100 && ! black; ++y)
        for (int x = peakX - 6; x <= peakX + 6; ++x)
            black = black || image.getPixelAt (x, y).getBrightness() < 0.3f;
    EXPECT_TRUE (black);
}

TEST (OfflineAnalyser, DrawsAStrumInTheCentsViewWithEachStringsMarkAtItsCents)
{
    // A strum with four strings audibly off (E2 -9, A2 +9, D3 -10, G3 +8 cents)
    // and two in tune (B3 +1, E4 -1), drawn in every unit: in each the colour
    // class of every string follows its cents, in the cents view each mark
    // stands where the last pass's cents put it, and the strobe is a still frame.
    using namespace corvane::test;
    TempFolder dir;
    const corvane::Tuning standard;
    const double cents[corvane::numStrings] = { -9, 9, -10, 8, 1, -1 };
    std::vector<float> strum (48000 * 3, 0.0f);
    for (int i = 0; i < corvane::numStrings; ++i)
        mixInto (strum, corvane::test::sine ((double) standard.targetHz (i) * std::pow (2.0, cents[i] / 1200.0), 48000, 3.0, 0.12));
    const auto file = writeWav (dir / "strum.wav", 48000, { strum });

    juce::Image firstStrobe;
    for (const char* unit : { "hz", "cents", "strobe", "strobe" })
    {
        SCOPED_TRACE (unit);
        const bool inCents = juce::String (unit) == "cents", strobe = juce::String (unit) == "strobe";
        corvane::OfflineOptions options;
        options.input = file;
        options.picture = dir / "strum.png";
        options.show.offTuneInCents = inCents;
        options.show.strobe = strobe;
        const auto r = analyse (options);
        ASSERT_EQ (r.status, 0) << r.err;
        const auto last = passes (r.out).back();
        const auto image = juce::ImageFileFormat::loadFrom (options.picture);
        ASSERT_TRUE (image.isValid());

        for (int i = 0; i < corvane::numStrings; ++i)
        {
            const auto& s = last["strings"][i];
            SCOPED_TRACE (s["name"].toString());
            ASSERT_TRUE ((bool) s["detected"]);
            const double read = (double) s["cents"];
            EXPECT_NEAR (read, cents[i], 1.5) << "the analysis reads the strum";
            const auto expected = std::fabs (read) <= 2.0 ? ColourClass::inTune : ColourClass::offTune;
            if (strobe)
            {
                // A still frame: the first stripe from the band's left end, in
                // the reading's colour, then the gap.
                using L = corvane::TunerPicture::CentsLayout;
                const int left = (int) L::markX (-corvane::CentsScale::shownCents), y = L::rowTop (i) + L::rowHeight / 2;
                constexpr int half = corvane::TunerPicture::strobeStripePeriod / 2;
                EXPECT_EQ (pixelsOfClass (image, { left + 2, y - 3, half - 4, 7 }, expected), (half - 4) * 7);
                EXPECT_EQ (image.getPixelAt (left + half + half / 2, y), corvane::TunerPicture::strobeGapColour);
            }
            else if (inCents)
            {
                const auto needle = needleIn (image, i);
                EXPECT_EQ (needle.colour, expected);
                EXPECT_NEAR (needle.centre, corvane::TunerPicture::CentsLayout::markX (read), 1.0);
            }
            else
            {
                // A quarter of the way up the arrow from the string's mark.
                const double target = (double) standard.targetHz (i);
                const int x = juce::roundToInt ((target - 69) * 770.0 / 274.0);
                EXPECT_GT (pixelsOfClass (image, { x - 4, 150, 9, 12 }, expected), 6);
            }
        }
        if (strobe && firstStrobe.isValid())
        {
            const juce::Image::BitmapData a (firstStrobe, juce::Image::BitmapData::readOnly), b (image, juce::Image::BitmapData::readOnly);
            bool same = a.width == b.width && a.height == b.height;
            for (int y = 0; same && y < a.height; ++y)
                for (int x = 0; same && x < a.width; ++x)
                    same = a.getPixelColour (x, y) == b.getPixelColour (x, y);
            EXPECT_TRUE (same) << "a file's strobe is the same still frame on every run";
        }
        else if (strobe)
            firstStrobe = image.createCopy();
    }
}

namespace
{
struct ProcessResult
{
    int status;
    juce::String out;
};

ProcessResult runAnalyser (const juce::StringArray& arguments)
{
    juce::StringArray command { CORVANE_ANALYZE_BINARY };
    command.addArray (arguments);
    juce::ChildProcess p;
    if (! p.start (command))
        return { -1, {} };
    const auto out = p.readAllProcessOutput();
    p.waitForProcessToFinish (10000);
    return { (int) p.getExitCode(), out };
}
} // namespace

TEST (OfflineAnalyser, ReadingsPrintsEveryPublishedReadingWithThePassFields)
{
    TempFolder dir;
    const auto file = writeWav (dir / "g3.wav", 44100, { corvane::test::sine (196.3, 44100, 3.0, 0.3) });
    const auto byPass = runAnalyser ({ file.getFullPathName() });
    const auto byReading = runAnalyser ({ "--readings", file.getFullPathName() });
    ASSERT_EQ (byReading.status, 0) << byReading.out;
    const auto passLines = passes (byPass.out.toStdString());
    const auto readingLines = passes (byReading.out.toStdString());

    // 25 a second beside the passes, each with the pass lines' fields, in time order.
    EXPECT_GE ((double) readingLines.size(), 20.0 * 3.0);
    EXPECT_GT (readingLines.size(), 2 * passLines.size());
    double last = 0, longestGap = 0;
    for (const auto& r : readingLines)
    {
        ASSERT_TRUE (r.hasProperty ("time") && r.hasProperty ("strings") && r.hasProperty ("note") && r.hasProperty ("pass"));
        longestGap = std::max (longestGap, (double) r["time"] - last);
        last = r["time"];
    }
    EXPECT_LE (longestGap, 0.05);
    // The last reading: G3 and its fine value, 196.3 Hz.
    const auto& g3 = readingLines.back()["strings"][3];
    EXPECT_TRUE ((bool) g3["detected"]);
    EXPECT_NEAR ((double) g3["hz"], 196.3, 0.002);
}

TEST (OfflineAnalyser, ReadsATuningsStringsByTheirNotesInHertzAndCents)
{
    TempFolder dir;
    // 73.0 Hz in drop D is D2 (73.42 Hz) 0.42 Hz flat: the nearest candidate is 0.4 Hz below it.
    const auto file = writeWav (dir / "d2.wav", 48000, { corvane::test::sine (73.0, 48000, 2.0) });
    const auto run = [&] (const juce::StringArray& options) {
        auto args = options;
        args.add (file.getFullPathName());
        const auto r = runAnalyser (args);
        EXPECT_EQ (r.status, 0) << r.out;
        return passes (r.out.toStdString()).back()["strings"];
    };

    const auto dropD = run ({ "--tuning", "Drop D", "--average", "1" });
    EXPECT_EQ (dropD[0]["name"].toString(), "D2");
    EXPECT_TRUE ((bool) dropD[0]["detected"]);
    EXPECT_NEAR ((double) dropD[0]["target_hz"], 73.416192, 1e-6);
    EXPECT_NEAR ((double) dropD[0]["offset"], -0.4, 1e-6) << "the Hz view's candidates";
    // The fine reading: the tone itself, between the candidates.
    EXPECT_NEAR ((double) dropD[0]["hz"], 73.0, 0.002);
    EXPECT_NEAR ((double) dropD[0]["cents"], 1200 * std::log2 (73.0 / 73.416192), 0.05);
    EXPECT_EQ (dropD[5]["name"].toString(), "E4");

    // The same notes typed, at another pitch with a capo: the targets follow.
    const auto custom = run ({ "--tuning", "D2,A2,D3,G3,B3,D4", "--a4", "442", "--capo", "2" });
    EXPECT_EQ (custom[0]["name"].toString(), "E2");
    EXPECT_NEAR ((double) custom[0]["target_hz"], 442.0 * std::pow (2.0, (40 - 69) / 12.0), 1e-6);
    EXPECT_EQ (custom[5]["name"].toString(), "E4");

    // Standard tuning by default: the names are those of the standard strings,
    // and 73.0 Hz is far below E2.
    const auto standard = run ({});
    EXPECT_EQ (standard[0]["name"].toString(), "E2");
    EXPECT_NEAR ((double) standard[0]["target_hz"], 82.406889, 1e-6);
    EXPECT_LT ((double) standard[0]["offset"], -9.0);

    const auto list = runAnalyser ({ "--list-tunings" });
    EXPECT_EQ (list.status, 0);
    EXPECT_EQ (juce::StringArray::fromLines (list.out.trim()).size(), 13);
    EXPECT_TRUE (list.out.contains ("Half step down: Eb2 Ab2 Db3 Gb3 Bb3 Eb4\n"));
}

TEST (OfflineAnalyser, RefusesBadTuningOptionsWithOneLine)
{
    TempFolder dir;
    const auto file = writeWav (dir / "e2.wav", 48000, { corvane::test::sine (82.4, 48000, 0.5) }).getFullPathName();
    const juce::StringArray bad[] = {
        { "--tuning", "Drop Q", file },
        { "--tuning", "D2,A2,D3,G3,B3", file },
        { "--tuning", "A#1,A2,D3,G3,B3,E4", file }, // below the readable range
        { "--a4", "399.9", file },
        { "--a4", "440Hz", file },
        { "--a4", "", file },
        { "--a4", "440.05", file },
        { "--capo", "8", file },
        { "--capo", "-1", file },
        { "--capo", "2", file }, // E4 with a capo at fret 2 is out of range
        { "--capo", "1", "--a4", "480", file },
        { file, "--tuning" },
    };
    for (const auto& args : bad)
    {
        juce::StringArray command { CORVANE_ANALYZE_BINARY };
        command.addArray (args);
        juce::ChildProcess p;
        ASSERT_TRUE (p.start (command, juce::ChildProcess::wantStdErr));
        const auto err = p.readAllProcessOutput();
        ASSERT_TRUE (p.waitForProcessToFinish (10000));
        EXPECT_EQ (p.getExitCode(), 2u) << args.joinIntoString (" ");
        EXPECT_FALSE (err.startsWith ("{")) << args.joinIntoString (" ") << ": " << err;
        EXPECT_EQ (juce::StringArray::fromLines (err.trim()).size(), 1) << args.joinIntoString (" ") << ": " << err;
    }
}
