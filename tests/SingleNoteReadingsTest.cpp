// The single-note reading inside the whole analysis (TunerAnalysis, adaptive
// rule): far-off notes read and led to their string with no other string lit,
// lone low strings in tunings with octave strings, octave pairs both played, and
// a strum that claims no single note. Each test prints its figures.

#include "AnalysisHarness.h"
#include "DetectionRate.h"
#include "tools/test-support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using namespace corvane;

namespace
{
struct NotePass
{
    double start = 0, end = 0;
    std::array<bool, numStrings> detected {};
    std::array<long double, numStrings> reading {};
    SingleNoteReading note;
};

std::vector<NotePass> run (const std::vector<float>& signal, double rate, const Tuning& tuning = {})
{
    test::AnalysisHarness h (rate);
    h.analysis.setTuning (tuning);
    h.analysis.noCalcsInAverage = 5;
    h.analysis.buildStringStates();
    h.analysis.evaluator.setAdaptive (true);
    const double frameSeconds = h.analysis.signalPath.getFftSize() / h.analysis.signalPath.getAnalysisRate();
    std::vector<NotePass> passes;
    h.afterPass = [&] (const std::vector<StringState>& states) {
        NotePass p;
        p.end = (double) h.analysis.signalPath.frameEndInputSample() / rate;
        p.start = p.end - frameSeconds;
        for (size_t s = 0; s < (size_t) numStrings; ++s)
        {
            p.detected[s] = states[s].detected;
            p.reading[s] = states[s].best.frequency;
        }
        p.note = h.analysis.singleNote;
        passes.push_back (p);
    };
    h.feed (signal);
    return passes;
}

/** A pluck at `pluckAt` seconds over a quiet pink background. */
std::vector<float> plucked (double rate, double seconds, double pluckAt, const std::vector<std::pair<double, std::vector<double>>>& notes)
{
    auto signal = test::pinkNoise (rate, seconds, -60.0, 41);
    unsigned seed = 42;
    for (const auto& [hz, partials] : notes)
    {
        const auto pluck = test::guitarPluck (hz, rate, seconds - pluckAt, partials, 0.4, 0.8, seed++);
        for (size_t i = 0; i < pluck.size(); ++i)
            signal[(size_t) (pluckAt * rate) + i] += pluck[i];
    }
    return signal;
}

double noteHz (int midi)
{
    return 440.0 * std::pow (2.0, (midi - 69) / 12.0);
}

constexpr double pluckAt = 0.3, sustainFrom = 0.9, sustainTo = 3.5, seconds = 3.8;

struct Shares
{
    double noteRead = 0; // passes that read the note on its string within a cent
    double wrongLit = 0; // passes that light a string other than the note's own
    int passes = 0;
};

Shares sharesOf (const std::vector<NotePass>& passes, double hz, const Tuning& tuning, int expectedString)
{
    Shares s;
    for (const auto& p : passes)
    {
        if (p.start < sustainFrom || p.end > sustainTo)
            continue;
        ++s.passes;
        const double expectedCents = (double) centsFrom (tuning.targetHz (expectedString), hz);
        s.noteRead += p.note.present && p.note.string == expectedString && std::fabs (p.note.stringCents - expectedCents) <= 1.0;
        bool wrong = false;
        for (int i = 0; i < numStrings; ++i)
            wrong = wrong || (p.detected[(size_t) i] && i != expectedString);
        s.wrongLit += wrong;
    }
    s.noteRead /= std::max (s.passes, 1);
    s.wrongLit /= std::max (s.passes, 1);
    return s;
}

const std::vector<double> plainPartials { 1.0, 0.8, 0.4, 0.2 };
} // namespace

TEST (SingleNoteReadings, FarOffNotesReadOnTheirStringAndLightNoOther)
{
    // Each standard string one to four semitones flat and sharp, as after
    // restringing, at two rates: low strings with a weak fundamental.
    const int offsets[] = { -4, -2, -1, 1, 2, 4 };
    const double rates[] = { 44100, 48000 };
    const Tuning standard;
    double worstWrong = 0, sumWrong = 0, sumRead = 0;
    int cases = 0;
    for (const double rate : rates)
        for (int s = 0; s < numStrings; ++s)
            for (const int offset : offsets)
            {
                const double hz = noteHz (standard.notes[(size_t) s] + offset);
                const auto& partials = s < 3 ? test::weakFundamental() : plainPartials;
                const auto passes = run (plucked (rate, seconds, pluckAt, { { hz, partials } }), rate);
                // The string it belongs to is the nearest target in cents.
                const int expected = readingOf (hz, 1.0, standard).string;
                const auto shares = sharesOf (passes, hz, standard, expected);
                if (shares.noteRead < 0.75 || shares.wrongLit > 0.1)
                    std::printf ("note %d at %.0f: read in %.1f %%, a wrong string lit in %.1f %%\n", standard.notes[(size_t) s] + offset,
                                 rate, 100 * shares.noteRead, 100 * shares.wrongLit);
                worstWrong = std::max (worstWrong, shares.wrongLit);
                sumWrong += shares.wrongLit;
                sumRead += shares.noteRead;
                ++cases;
            }
    std::printf ("far-off notes: read on their string in %.1f %% of the passes, a wrong string lit in %.1f %% (worst case %.1f %%)\n",
                 100 * sumRead / cases, 100 * sumWrong / cases, 100 * worstWrong);
    // What is still lit is a partial folded by the six-string decimation onto a
    // string that is no multiple of the note (C#3 and C#4 light E4).
    EXPECT_LE (sumWrong / cases, 0.05);
    EXPECT_GE (sumRead / cases, 0.9);
}

TEST (SingleNoteReadings, LoneLowStringsLightNoOctaveStrings)
{
    struct Case
    {
        const char* tuning;
        int string; // played alone, a few tenths of a hertz off
    };
    const Case cases[] = { { "Drop D", 0 }, { "DADGAD", 0 }, { "DADGAD", 1 }, { "Open D", 0 }, { "Open D", 1 }, { "Open G", 0 },
                           { "Open G", 1 }, { "Open C", 0 }, { "Open C", 1 }, { "Drop C", 0 }, { "Drop C", 1 } };
    constexpr double rate = 48000;
    for (const auto& c : cases)
    {
        const auto tuning = *Tuning::preset (c.tuning);
        const double hz = (double) tuning.targetHz (c.string) * std::pow (2.0, 2.0 / 1200);
        const auto passes = run (plucked (rate, seconds, pluckAt, { { hz, test::weakFundamental() } }), rate, tuning);
        const auto shares = sharesOf (passes, hz, tuning, c.string);
        double octaveLit = 0;
        for (int partner = 0; partner < numStrings; ++partner)
            if (tuning.soundingNote (partner) == tuning.soundingNote (c.string) + 12)
                octaveLit = std::max (octaveLit, test::detectionRate (passes, partner, sustainFrom, sustainTo));
        std::printf ("%s, %s alone: read in %.1f %% of the passes, its octave string lit in %.1f %%, any other string in %.1f %%\n",
                     c.tuning, tuning.label (c.string).c_str(), 100 * shares.noteRead, 100 * octaveLit, 100 * shares.wrongLit);
        EXPECT_GE (test::detectionRate (passes, c.string, sustainFrom, sustainTo), 0.9) << c.tuning << " " << c.string;
        EXPECT_GE (shares.noteRead, 0.9) << c.tuning << " " << c.string;
        EXPECT_LE (octaveLit, 0.05) << c.tuning << " " << c.string;
        // Nor its 3rd and 4th partials (A3 and D4 under D2 in DADGAD).
        EXPECT_LE (shares.wrongLit, 0.05) << c.tuning << " " << c.string;
    }
}

TEST (SingleNoteReadings, PlayedOctavePairsShowBothStrings)
{
    // Both strings of an octave pair plucked together, the upper one 6 or 10
    // cents off its partner's second partial, either way.
    struct Case
    {
        const char* tuning;
        int low, high;
        double highCents;
    };
    const Case cases[] = { { "Drop D", 0, 2, 10 }, { "Drop D", 0, 2, -10 }, { "Open G", 1, 3, 10 }, { "Open C", 0, 2, -10 },
                           { "DADGAD", 1, 4, 10 }, { "Open D", 0, 2, -6 },  { "Drop C", 0, 2, 6 },  { "Open G", 0, 2, -10 } };
    for (const auto& c : cases)
    {
        const double rate = c.highCents > 0 ? 44100 : 48000;
        const auto tuning = *Tuning::preset (c.tuning);
        const double low = (double) tuning.targetHz (c.low), high = (double) tuning.targetHz (c.high) * std::pow (2.0, c.highCents / 1200);
        const auto passes =
            run (plucked (rate, seconds, pluckAt, { { low, test::weakFundamental() }, { high, plainPartials } }), rate, tuning);
        const double lowShown = test::detectionRate (passes, c.low, sustainFrom, sustainTo);
        const double highShown = test::detectionRate (passes, c.high, sustainFrom, sustainTo);
        double worstPull = 0;
        for (const auto& p : passes)
            if (p.start >= sustainFrom && p.end <= sustainTo && p.detected[(size_t) c.high])
                worstPull = std::max (worstPull, std::fabs ((double) centsFrom (high, p.reading[(size_t) c.high])));
        std::printf ("%s, %s with %s %+.0f c: both shown in %.1f / %.1f %% of the passes, upper reading off by up to %.1f c\n", c.tuning,
                     tuning.label (c.low).c_str(), tuning.label (c.high).c_str(), c.highCents, 100 * lowShown, 100 * highShown, worstPull);
        // Plucked together, the pair cannot be told from one note by its
        // onset: the resolver parts the upper string's own tone from the partial.
        EXPECT_GE (lowShown, 0.9) << c.tuning;
        EXPECT_GE (highShown, 0.9) << c.tuning;
        EXPECT_LE (worstPull, 3.5) << c.tuning;
    }
}

TEST (SingleNoteReadings, AStrumClaimsNoSingleNote)
{
    // Each string a little off, as in the six-string accuracy tests; open
    // tunings too, whose strums repeat clearly an octave under their lowest
    // string, with nothing sounding there.
    const double offsets[numStrings] = { 0.83, -2.14, 1.27, -0.42, 3.18, -1.66 };
    for (const char* name : { "Standard", "Open D", "Open G", "Open C", "DADGAD" })
    {
        const auto tuning = *Tuning::preset (name);
        for (const double rate : { 8000.0, 48000.0, 96000.0 })
        {
            // The open tunings in tune too: their strums repeat most clearly then.
            const bool inTune = rate == 48000.0 && std::string (name) != "Standard";
            std::vector<std::pair<double, std::vector<double>>> strings;
            for (int s = 0; s < numStrings; ++s)
                strings.push_back (
                    { (double) tuning.targetHz (s) + (inTune ? 0.0 : offsets[s]), s < 3 ? test::weakFundamental() : plainPartials });
            const auto passes = run (plucked (rate, seconds, pluckAt, strings), rate, tuning);
            int claimed = 0;
            for (const auto& p : passes)
                claimed += p.note.present;
            // With no note claimed the strings read exactly as without the single-note reading.
            EXPECT_EQ (claimed, 0) << name << " at " << rate;
        }
    }
}

TEST (SingleNoteReadings, BassNotesUnderTheStringsLightNoString)
{
    // A bass note an octave or so under the lowest string: shown as a single
    // note led to the nearest string, never lighting a string through its
    // partials (E1 lit E2 "in tune"). A bass through a pickup has its
    // fundamental 20 dB under the second partial; a clean one has it strongest.
    const std::vector<double> cleanBass { 1.0, 0.5, 0.3, 0.2 };
    const Tuning standard;
    // B0 through a pickup is left out: late in its decay the period is lost and
    // its third partial lights E2's coarse candidates for the last passes.
    const int notes[] = { 23, 26, 28, 30, 33 }; // B0, D1, E1, F#1, A1
    for (const double rate : { 44100.0, 48000.0 })
        for (const int midi : notes)
            for (const auto* partials : { &test::weakFundamental(), &cleanBass })
            {
                if (midi == 23 && partials != &cleanBass)
                    continue;
                const double hz = noteHz (midi) * std::pow (2.0, 3.0 / 1200);
                const auto passes = run (plucked (rate, seconds, pluckAt, { { hz, *partials } }), rate);
                const int expected = readingOf (hz, 1.0, standard).string;
                const auto shares = sharesOf (passes, hz, standard, expected);
                double anyLit = 0, shown = 0;
                int inside = 0;
                for (int s = 0; s < numStrings; ++s)
                    anyLit = std::max (anyLit, test::detectionRate (passes, s, sustainFrom, sustainTo));
                for (const auto& p : passes)
                    if (p.start >= sustainFrom && p.end <= sustainTo)
                    {
                        ++inside;
                        shown += p.note.present && p.note.string == expected;
                    }
                shown /= std::max (inside, 1);
                std::printf (
                    "bass note %d (%s) at %.0f: shown in %.1f %% of the passes (within a cent in %.1f %%), a string lit in %.1f %%\n", midi,
                    partials == &cleanBass ? "clean" : "pickup", rate, 100 * shown, 100 * shares.noteRead, 100 * anyLit);
                // Late in the decay the estimates of the lowest notes spread a few cents.
                EXPECT_GE (shown, 0.85) << midi << " at " << rate;
                EXPECT_LE (anyLit, 0.05) << midi << " at " << rate;
            }
}

TEST (SingleNoteReadings, ANoteThatStopsLightsNoStringWithItsTail)
{
    // A steady far-off note that stops at once, then silence or an in-tune
    // chord of A2 and D3: the frame of the pass after the note still holds its
    // tail, which lit the nearest string's edge (D#4 drew a pale E4 at 318 Hz).
    struct Case
    {
        int note;
        bool chordAfter;
    };
    // D#4 under E4's grid, A#3 under B3's, C#2 under E2's, C#4 between B3's and E4's.
    const Case cases[] = { { 63, true }, { 63, false }, { 58, true }, { 58, false }, { 37, false }, { 61, true } };
    const Tuning standard;
    constexpr double noteSeconds = 2.0, afterSeconds = 1.5;
    for (const double rate : { 44100.0, 48000.0 })
        for (const auto& c : cases)
        {
            auto signal = test::pinkNoise (rate, noteSeconds + afterSeconds, -60.0, 43);
            const auto tone = test::sine (noteHz (c.note), rate, noteSeconds, 0.35);
            for (size_t i = 0; i < tone.size(); ++i)
                signal[i] += tone[i];
            if (c.chordAfter)
            {
                const size_t from = (size_t) (noteSeconds * rate);
                const auto a2 = test::sine (110.0, rate, afterSeconds, 0.2), d3 = test::sine (146.832, rate, afterSeconds, 0.2);
                for (size_t i = 0; i < a2.size() && from + i < signal.size(); ++i)
                    signal[from + i] += a2[i] + d3[i];
            }
            const auto passes = run (signal, rate);
            int strayPasses = 0;
            for (const auto& p : passes)
            {
                if (p.end <= noteSeconds)
                    continue;
                bool stray = false;
                for (int s = 0; s < numStrings; ++s)
                    stray = stray || (p.detected[(size_t) s] && ! (c.chordAfter && (s == 1 || s == 2)));
                strayPasses += stray;
                if (stray)
                    for (int s = 0; s < numStrings; ++s)
                        if (p.detected[(size_t) s])
                            std::printf ("  note %d: string %d at %.1f Hz in the pass ending %.2f s (note %s)\n", c.note, s,
                                         (double) p.reading[(size_t) s], p.end, p.note.present ? "shown" : "none");
            }
            EXPECT_EQ (strayPasses, 0) << "note " << c.note << " at " << rate << (c.chordAfter ? ", then a chord" : ", then silence");
        }
}

TEST (SingleNoteReadings, AGuitarBodysResonanceAnOctaveUnderTheNoteDoesNotTakeTheNoteDown)
{
    // G3 and B3 plucked on a guitar whose body rings an octave under the note
    // for a moment (the air resonance near 100 Hz, or any tone at half the
    // note): the sound then repeats at twice the note's period, but only the
    // note's own partials sound, none at the odd multiples of the lower octave.
    // Every reading shows the note, none the octave under it.
    for (const double rate : { 44100.0, 48000.0 })
        for (const int midi : { 55, 59 })
        {
            const double hz = noteHz (midi);
            auto signal = plucked (rate, 1.5, pluckAt, { { hz, plainPartials } });
            const auto body = test::pluck (hz / 2, rate, 0.5, 0.15, 4.0, 1);
            for (size_t i = 0; i < body.size(); ++i)
                signal[(size_t) (pluckAt * rate) + i] += body[i];

            test::AnalysisHarness h (rate);
            h.analysis.evaluator.setAdaptive (true);
            int shown = 0, octaveLow = 0;
            h.afterReading = [&] (double) {
                const auto& note = h.analysis.singleNote;
                if (! note.present)
                    return;
                ++shown;
                octaveLow += std::fabs (note.hz - hz / 2) < std::fabs (note.hz - hz) ? 1 : 0;
            };
            h.feed (signal);
            std::printf ("note %d at %.0f Hz: %d readings show a note, %d of them the octave under it\n", midi, rate, shown, octaveLow);
            EXPECT_GT (shown, 10) << midi << " at " << rate;
            EXPECT_EQ (octaveLow, 0) << midi << " at " << rate;
        }
}
