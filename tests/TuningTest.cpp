// Tunings: notes and their exact targets, presets and labels, the reference
// pitch, the capo and the range the signal path can read; and every preset read
// by the analysis at three reference pitches, with and without a capo.

#include "AnalysisHarness.h"
#include "analysis/ReadableRange.h"
#include "engine/HumNotchResponse.h"
#include "tools/test-support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace corvane;

TEST (Tuning, StandardTuningAt440HasTheEqualTemperedTargets)
{
    const Tuning standard;
    const double expected[] = { 82.4069, 110.0, 146.8324, 195.9977, 246.9417, 329.6276 };
    for (int s = 0; s < numStrings; ++s)
        EXPECT_NEAR ((double) standard.targetHz (s), expected[s], 1e-4) << s;
    EXPECT_EQ (standard.labelLine(), "E2 A2 D3 G3 B3 E4");
    EXPECT_EQ (standard.notesText(), "E2,A2,D3,G3,B3,E4");
}

TEST (Tuning, PresetsCarryTheirNotesAndLabels)
{
    struct Case
    {
        const char* name;
        const char* labels;
    };
    const Case cases[] = {
        { "Standard", "E2 A2 D3 G3 B3 E4" },        { "Half step down", "Eb2 Ab2 Db3 Gb3 Bb3 Eb4" },
        { "Whole step down", "D2 G2 C3 F3 A3 D4" }, { "Drop D", "D2 A2 D3 G3 B3 E4" },
        { "Drop C#", "C#2 G#2 C#3 F#3 A#3 D#4" },   { "Drop C", "C2 G2 C3 F3 A3 D4" },
        { "Double drop D", "D2 A2 D3 G3 B3 D4" },   { "DADGAD", "D2 A2 D3 G3 A3 D4" },
        { "Open D", "D2 A2 D3 F#3 A3 D4" },         { "Open E", "E2 B2 E3 G#3 B3 E4" },
        { "Open G", "D2 G2 D3 G3 B3 D4" },          { "Open A", "E2 A2 E3 A3 C#4 E4" },
        { "Open C", "C2 G2 C3 G3 C4 E4" },
    };
    ASSERT_EQ (tuningPresets().size(), std::size (cases));
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        EXPECT_STREQ (tuningPresets()[i].name, cases[i].name);
        const auto t = Tuning::preset (cases[i].name);
        ASSERT_TRUE (t.has_value()) << cases[i].name;
        EXPECT_EQ (t->labelLine(), cases[i].labels);
    }
    EXPECT_EQ (Tuning::preset ("drop d")->name, "Drop D"); // case and spaces do not matter
    EXPECT_EQ (Tuning::preset ("dropd")->name, "Drop D");
    EXPECT_FALSE (Tuning::preset ("Drop Q").has_value());
    EXPECT_NEAR ((double) Tuning::preset ("Drop D")->targetHz (0), 73.4162, 1e-4);
}

TEST (Tuning, ReferencePitchAndCapoMoveEveryTarget)
{
    auto t = *Tuning::preset ("Standard");
    t.a4Hz = 415.0;
    EXPECT_NEAR ((double) t.targetHz (1), 103.75, 1e-9); // A2 = A4 / 4
    t.a4Hz = 442.0;
    t.capo = 2;
    EXPECT_NEAR ((double) t.targetHz (1), 110.5 * std::pow (2.0, 2.0 / 12), 1e-9);
    EXPECT_EQ (t.labelLine(), "F#2 B2 E3 A3 C#4 F#4");
    EXPECT_NEAR ((double) centsFrom (t.targetHz (0), t.targetHz (0) * std::pow (2.0, 3.2 / 1200)), 3.2, 1e-9);
}

TEST (Tuning, NotesAndCustomTuningsAreParsedStrictly)
{
    EXPECT_EQ (parseNote ("E2"), 40);
    EXPECT_EQ (parseNote ("a4"), 69);
    EXPECT_EQ (parseNote ("Eb4"), 63);
    EXPECT_EQ (parseNote ("C#3"), 49);
    EXPECT_EQ (noteName (63, true), "Eb4");
    EXPECT_EQ (noteName (63, false), "D#4");
    for (const char* bad : { "", "E", "H2", "E#", "Ex2", "E22", "E9", "2E", "E-1", " E2" })
        EXPECT_FALSE (parseNote (bad).has_value()) << '"' << bad << '"';

    const auto dropD = Tuning::custom ("D2,A2,D3,G3,B3,E4");
    ASSERT_TRUE (dropD.has_value());
    EXPECT_EQ (dropD->name, Tuning::customName);
    EXPECT_EQ (dropD->notes, Tuning::preset ("Drop D")->notes);
    EXPECT_EQ (Tuning::custom ("Eb2, Ab2, Db3, Gb3, Bb3, Eb4")->labelLine(), "Eb2 Ab2 Db3 Gb3 Bb3 Eb4"); // flats typed: flats shown
    EXPECT_EQ (Tuning::custom ("Eb2,A2,D3,G3,B3,E4")->labelLine(), "Eb2 A2 D3 G3 B3 E4");                // whichever note has the flat
    EXPECT_EQ (Tuning::custom ("D#2,A2,D3,G3,B3,E4")->labelLine(), "D#2 A2 D3 G3 B3 E4");
    for (const char* bad : { "D2,A2,D3,G3,B3", "D2,A2,D3,G3,B3,E4,A4", "D2,A2,D3,G3,B3,", "D2;A2;D3;G3;B3;E4", "D2,A2,X3,G3,B3,E4" })
        EXPECT_FALSE (Tuning::custom (std::string_view (bad)).has_value()) << bad;
}

TEST (Tuning, ReferencePitchIsAccepted400To480InTenths)
{
    for (double ok : { 400.0, 415.0, 440.0, 442.5, 479.9, 480.0 })
        EXPECT_TRUE (isValidA4 (ok)) << ok;
    for (double bad : { 0.0, 399.9, 480.1, 440.05, -440.0, (double) NAN, (double) INFINITY })
        EXPECT_FALSE (isValidA4 (bad)) << bad;
}

TEST (ReadableRange, LimitsComeFromTheBandPassAndTheGridAndDecideTheCapo)
{
    EXPECT_DOUBLE_EQ (readable::lowestTargetHz, 60.0);
    EXPECT_DOUBLE_EQ (readable::highestTargetHz, 363.0);
    double lowestRate = 1e9;
    for (int rate : supportedDeviceRates)
        lowestRate = std::min (lowestRate, findRateConfig (rate)->analysisRate);
    EXPECT_EQ (readable::lowestAnalysisRate, lowestRate);

    const auto withLowest = [] (const char* note) { return *Tuning::custom (std::string (note) + ",A2,D3,G3,B3,E4"); };
    EXPECT_TRUE (readable::isReadable (withLowest ("B1")));   // 61.7 Hz
    EXPECT_FALSE (readable::isReadable (withLowest ("A#1"))); // 58.3 Hz
    EXPECT_EQ (readable::whyUnreadable (withLowest ("A#1")), "A#1 (58.3 Hz) is below the lowest note the tuner can read (B1, 61.7 Hz)");
    const auto withHighest = [] (const char* note) { return *Tuning::custom (std::string ("E2,A2,D3,G3,B3,") + note); };
    EXPECT_TRUE (readable::isReadable (withHighest ("F4")));   // 349.2 Hz
    EXPECT_FALSE (readable::isReadable (withHighest ("F#4"))); // 370.0 Hz

    struct Case
    {
        const char* tuning;
        double a4;
        int highestCapo;
    };
    const Case cases[] = {
        { "Standard", 440, 1 }, { "Standard", 480, 0 }, { "Half step down", 440, 2 },      { "DADGAD", 440, 3 }, { "Drop C", 440, 3 },
        { "Drop C", 400, -1 },  { "Open C", 415, 2 },   { "B1,E2,A2,D3,F#3,A#3", 440, 7 }, // low enough for every fret: A#3 at fret 7 is F4
    };
    for (const auto& c : cases)
    {
        auto t = Tuning::preset (c.tuning) ? *Tuning::preset (c.tuning) : *Tuning::custom (std::string_view (c.tuning));
        t.a4Hz = c.a4;
        EXPECT_EQ (readable::highestReadableCapo (t), c.highestCapo) << c.tuning << " at " << c.a4;
    }
    auto t = *Tuning::preset ("Standard");
    t.capo = 2;
    EXPECT_EQ (readable::whyUnreadable (t),
               "E4 with a capo at fret 2 (F#4, 370.0 Hz) is above the highest note the tuner can read (F4, 349.2 Hz)");

    // The limit note is spelt as the tuning spells its notes (at 420 Hz the highest is F#4 / Gb4).
    auto flats = *Tuning::custom ("Eb2,Ab2,Db3,Gb3,Bb3,Ab4");
    flats.a4Hz = 420.0;
    EXPECT_EQ (readable::whyUnreadable (flats), "Ab4 (396.4 Hz) is above the highest note the tuner can read (Gb4, 353.2 Hz)");
    auto sharps = *Tuning::custom ("D#2,G#2,C#3,F#3,A#3,G#4");
    sharps.a4Hz = 420.0;
    EXPECT_EQ (readable::whyUnreadable (sharps), "G#4 (396.4 Hz) is above the highest note the tuner can read (F#4, 353.2 Hz)");
}

TEST (HumNotch, WarnsWhereTheNotchTakesAStringDownMoreThan3dB)
{
    const auto dropD = *Tuning::preset ("Drop D");
    EXPECT_LT (humNotchGainDb (humFilter750Hz60, 750, (double) dropD.targetHz (0)), -3.0);
    EXPECT_EQ (humNotchWarningFor (dropD, humFilter750Hz60, 750, 60).rfind ("The 60 Hz hum filter weakens D2 by ", 0), 0u);
    EXPECT_EQ (humNotchWarningFor (dropD, humFilter750Hz50, 750, 50), "");
    EXPECT_EQ (humNotchWarningFor (Tuning {}, humFilter750Hz60, 750, 60), "");
    EXPECT_EQ (humNotchWarningFor (Tuning {}, humFilter882Hz50, 882, 50), "");
    EXPECT_NE (humNotchWarningFor (*Tuning::custom ("B1,A2,D3,G3,B3,E4"), humFilter750Hz50, 750, 50), "");
}

namespace
{
/** One adaptive run of a decaying single-partial pluck after half a second of
    silence: for each string, how many passes detected it, and the worst reading
    of the played string while it sounds. No background noise: what lights a
    string there is the pluck itself (how noise alone lights strings, at any
    tuning alike, AdaptiveDetection measures). */
struct PluckResult
{
    std::array<int, numStrings> detections {};
    int passes = 0;
    double worstError = 0;
};

PluckResult pluckOn (const Tuning& tuning, int played, double offsetHz)
{
    constexpr double rate = 48000, onset = 0.5, seconds = 1.5;
    test::AnalysisHarness h (rate);
    h.analysis.setTuning (tuning);
    h.analysis.noCalcsInAverage = 1;
    h.analysis.buildStringStates();
    h.analysis.evaluator.setAdaptive (true);

    const double hz = (double) tuning.targetHz (played) + offsetHz;
    auto signal = test::pluck (hz, rate, seconds, test::fromDbfs (-10), 1.0, 1);
    signal.insert (signal.begin(), (size_t) (onset * rate), 0.0f);

    PluckResult r;
    const double frameSeconds = h.analysis.signalPath.getFftSize() / h.analysis.signalPath.getAnalysisRate();
    h.afterPass = [&] (const std::vector<StringState>& states) {
        const double end = (double) h.analysis.signalPath.frameEndInputSample() / rate;
        if (end - frameSeconds < onset + 0.1)
        {
            for (int s = 0; s < numStrings; ++s)
                r.detections[(size_t) s] += states[(size_t) s].detected ? 1 : 0; // before the pluck: nothing may light
            return;
        }
        ++r.passes;
        for (int s = 0; s < numStrings; ++s)
            r.detections[(size_t) s] += states[(size_t) s].detected ? 1 : 0;
        if (states[(size_t) played].detected)
            r.worstError = std::max (r.worstError, std::fabs ((double) states[(size_t) played].meanOffset - offsetHz));
    };
    h.feed (signal);
    return r;
}
} // namespace

TEST (TuningDetection, EveryPresetAtThreePitchesWithAndWithoutACapoReadsThePluckedStringAlone)
{
    int cases = 0;
    for (const auto& preset : tuningPresets())
        for (double a4 : { 415.0, 440.0, 442.0 })
            for (int capo : { 0, 2 })
            {
                auto tuning = *Tuning::preset (preset.name);
                tuning.a4Hz = a4;
                tuning.capo = capo;
                if (! readable::isReadable (tuning))
                    continue; // the panel does not offer it
                ++cases;
                for (int played = 0; played < numStrings; ++played)
                {
                    const double offset = played % 2 == 0 ? 0.3 : -0.3;
                    const auto r = pluckOn (tuning, played, offset);
                    const auto where = std::string (preset.name) + " at " + std::to_string ((int) a4) + " Hz, capo " +
                        std::to_string (capo) + ", " + tuning.label (played);
                    EXPECT_GE (r.detections[(size_t) played], r.passes * 9 / 10) << where;
                    EXPECT_LE (r.worstError, 0.1) << where;
                    for (int other = 0; other < numStrings; ++other)
                    {
                        if (other == played)
                            continue;
                        EXPECT_EQ (r.detections[(size_t) other], 0) << where << " lit " << tuning.label (other);
                    }
                }
            }
    // Capo 2 is readable on the eight tunings topped by D4, D#4 or Eb4, and at
    // 415 Hz also on the five topped by E4.
    EXPECT_EQ (cases, 13 * 3 + 8 * 3 + 5);
}

TEST (TuningDetection, StandardTargetReadsZeroAndAWholeToneNeighbourStaysDark)
{
    // 82.41 Hz is E2 at 440 Hz: it reads 0.0 (with whole-hertz targets it read +0.4).
    test::AnalysisHarness h (48000);
    h.analysis.thresholds.fill (1e-3L);
    h.analysis.noCalcsInAverage = 1;
    h.analysis.buildStringStates();
    h.feed (test::sine (82.41, 48000, 1.5));
    EXPECT_TRUE (h.string (0).detected);
    EXPECT_EQ (std::lround (h.string (0).meanOffset * 10), 0); // reads "0.0"

    // Two strings a whole tone apart (D2 and E2, 9 Hz: E2's grid reaches down past
    // D2's target): the part of each grid that lies nearer the other's target does
    // not count, so neither lights the other.
    const auto close = *Tuning::custom ("D2,E2,D3,G3,B3,E4");
    const auto d2 = countedCandidates (close.targets(), 0), e2 = countedCandidates (close.targets(), 1);
    EXPECT_TRUE (d2.cutAbove());
    EXPECT_TRUE (e2.cutBelow());
    EXPECT_FALSE (countedCandidates (Tuning {}.targets(), 0).cutAbove()); // standard tuning keeps whole grids
    const long double middle = (close.targetHz (0) + close.targetHz (1)) / 2;
    EXPECT_LE (close.targetHz (0) + candidateOffsets()[(size_t) d2.last], middle);
    EXPECT_GT (close.targetHz (0) + candidateOffsets()[(size_t) d2.last + 1], middle);

    for (int played : { 0, 1 })
    {
        const auto r = pluckOn (close, played, played == 0 ? 0.3 : -0.3);
        EXPECT_GE (r.detections[(size_t) played], r.passes * 9 / 10) << close.label (played);
        EXPECT_EQ (r.detections[(size_t) (1 - played)], 0) << close.label (played) << " lit " << close.label (1 - played);
    }
}

TEST (TuningDetection, AUnisonTuningShowsTheNoteOnBothStrings)
{
    // Two strings on one note: every candidate of each lies as near the other's
    // target as its own, and both count.
    const auto unison = *Tuning::custom ("E2,A2,D3,G3,G3,E4");
    for (int played : { 3, 4 })
    {
        const auto r = pluckOn (unison, played, 0.3);
        for (int s : { 3, 4 })
            EXPECT_GE (r.detections[(size_t) s], r.passes * 9 / 10) << "G3 plucked, string " << s;
        EXPECT_LE (r.worstError, 0.1);
    }
}

TEST (TuningDetection, AnUnreadableTuningIsRefusedAndChangesNothing)
{
    TunerAnalysis analysis;
    analysis.setSampleRate (48000);
    auto t = *Tuning::preset ("Standard");
    t.capo = 2;
    EXPECT_FALSE (analysis.setTuning (t));
    EXPECT_EQ (analysis.getTuning(), Tuning {});
    EXPECT_EQ (analysis.evaluator.stringStates[5].name, "E4");

    // Drop C's grids reach below the default range: the picture widens, and
    // narrows to the user's range again for standard tuning.
    ASSERT_TRUE (analysis.setTuning (*Tuning::preset ("Drop C")));
    EXPECT_EQ (analysis.scale.lowestShownHz, 52);
    EXPECT_EQ (analysis.evaluator.stringStates[0].name, "C2");
    EXPECT_EQ (analysis.getUserLowestHz(), 69);
    ASSERT_TRUE (analysis.setTuning (Tuning {}));
    EXPECT_EQ (analysis.scale.lowestShownHz, 69);
    EXPECT_EQ (analysis.scale.highestShownHz, 343);
}
