// The single-note reading: its own path off the input (SingleNoteInput), the
// period estimator hop by hop (SingleNoteTracker), from B0 to E6 at every
// supported rate, on plucks whose fundamental lies well under their partials.
// Each table prints its figures.

#include "engine/SingleNoteTracker.h"
#include "engine/SampleRates.h"
#include "tools/test-support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace corvane;

namespace
{
struct HopRecord
{
    double seconds = 0; // end of the hop's window, from the start of the signal
    PeriodEstimate estimate;
};

/** Feeds `signal` to the single-note path in blocks of one hop and keeps every hop's estimate. */
std::vector<HopRecord> track (const std::vector<float>& signal, double deviceRate)
{
    SingleNoteInput input;
    input.configure (deviceRate);
    SingleNoteTracker tracker;
    tracker.configure (input.getRate());
    const int block = input.getFactor() * (int) std::lround (SingleNoteTracker::hopSeconds * input.getRate());

    std::vector<HopRecord> hops;
    for (size_t start = 0; start + (size_t) block <= signal.size(); start += (size_t) block)
    {
        input.push (signal.data() + start, block);
        tracker.update (input);
        if (tracker.hopsLastUpdate() > 0)
            hops.push_back ({ (double) input.written() / input.getRate(), tracker.rule.latest() });
    }
    return hops;
}

struct NoteFigures
{
    std::vector<double> steadyErrors; // |cents| of every hop after the attack
    int octaveErrors = 0, hops = 0;
    double firstReading = HUGE_VAL; // seconds from the pluck to the first hop within 5 c

    double percentile (double p) const
    {
        if (steadyErrors.empty())
            return HUGE_VAL;
        auto sorted = steadyErrors;
        std::sort (sorted.begin(), sorted.end());
        return sorted[(size_t) std::min<double> ((double) sorted.size() - 1, p * (double) sorted.size())];
    }
};

constexpr double attackSeconds = 0.15;

NoteFigures figuresOf (const std::vector<HopRecord>& hops, double truthHz, NoteFigures into = {})
{
    for (const auto& h : hops)
    {
        const double cents = h.estimate.hz > 0 ? 1200.0 * std::log2 (h.estimate.hz / truthHz) : HUGE_VAL;
        if (std::fabs (cents) <= 5.0)
            into.firstReading = std::min (into.firstReading, h.seconds);
        if (h.seconds < attackSeconds)
            continue;
        ++into.hops;
        if (std::fabs (cents) > 300.0) // an octave, a fifth .. : another note
            ++into.octaveErrors;
        else
            into.steadyErrors.push_back (std::fabs (cents));
    }
    return into;
}

double noteHz (int midi)
{
    return 440.0 * std::pow (2.0, (midi - 69) / 12.0);
}

constexpr int b0 = 23, e1 = 28, e5 = 76, e6 = 88;
} // namespace

TEST (SingleNote, RangeEndsAtTheLowestAndHighestRates)
{
    // B0 and E1 as a bass sounds them (fundamental 20 dB under the second
    // partial), E5 and E6 with the partials a guitar's top frets have.
    struct Case
    {
        int note;
        double rate;
    };
    const Case cases[] = { { b0, 8000 },  { e1, 8000 },  { e5, 8000 },  { e6, 8000 },
                           { b0, 96000 }, { e1, 96000 }, { e5, 96000 }, { e6, 96000 } };
    for (const auto& c : cases)
    {
        const double hz = noteHz (c.note);
        const auto partials = c.note < 60 ? test::weakFundamental() : std::vector<double> { 1.0, 0.5, 0.3 };
        const auto f = figuresOf (track (test::guitarPluck (hz, c.rate, 1.2, partials), c.rate), hz);
        std::printf ("note %d at %.0f Hz: median %.3f c, 95%% %.3f c, octave errors %d of %d, first reading %.3f s\n", c.note, c.rate,
                     f.percentile (0.5), f.percentile (0.95), f.octaveErrors, f.hops, f.firstReading);
        EXPECT_LE (f.percentile (0.95), 1.0) << c.note << " at " << c.rate;
        EXPECT_EQ (f.octaveErrors, 0) << c.note << " at " << c.rate;
        EXPECT_LE (f.firstReading, 0.2) << c.note << " at " << c.rate;
    }
}

TEST (SingleNote, HighNotesAndPureTonesReadInTheirOwnOctave)
{
    // Every note from C4 to E6, in tune and 20 cents either side, as a pure
    // tone and with three partials, at the device rates whose single-note
    // input runs at 7350 and 8000 Hz. A high note's period is a few samples:
    // a multiple of it that happens to fall on a whole lag must not win over
    // the period itself (a 1200 Hz tone was read at 400 Hz, F5 as F4).
    int wrong = 0, total = 0;
    for (const double rate : { 44100.0, 48000.0 })
        for (int note = 60; note <= e6; ++note)
            for (const double cents : { -20.0, 0.0, 20.0 })
                for (const bool pure : { true, false })
                {
                    const double hz = noteHz (note) * std::pow (2.0, cents / 1200.0);
                    const auto signal =
                        pure ? test::sine (hz, rate, 0.6, 0.3) : test::guitarPluck (hz, rate, 0.6, std::vector<double> { 1.0, 0.5, 0.3 });
                    const auto f = figuresOf (track (signal, rate), hz);
                    ++total;
                    if (f.octaveErrors > 0 || f.hops == 0)
                    {
                        ++wrong;
                        ADD_FAILURE() << (pure ? "pure tone " : "three partials ") << hz << " Hz at " << rate << ": " << f.octaveErrors
                                      << " of " << f.hops << " hops read another note";
                    }
                }
    std::printf ("high notes read in another octave: %d of %d\n", wrong, total);
}

TEST (SingleNote, FarOffStringsAtThreeRates)
{
    // Every string of standard tuning two to five semitones flat and sharp, as
    // after restringing, at three device rates.
    const int offsets[] = { -5, -3, -2, 2, 3, 5 };
    const double rates[] = { 8000, 44100, 48000 };
    NoteFigures all;
    for (const double rate : rates)
        for (int s = 0; s < numStrings; ++s)
            for (const int offset : offsets)
            {
                const int note = Tuning {}.notes[(size_t) s] + offset;
                const double hz = noteHz (note);
                const auto partials = s < 3 ? test::weakFundamental() : std::vector<double> { 1.0, 0.8, 0.4, 0.2 };
                const auto f = figuresOf (track (test::guitarPluck (hz, rate, 1.0, partials, 0.5, 1.5, (unsigned) note), rate), hz);
                EXPECT_LE (f.percentile (0.95), 1.0) << note << " at " << rate;
                EXPECT_EQ (f.octaveErrors, 0) << note << " at " << rate;
                EXPECT_LE (f.firstReading, 0.2) << note << " at " << rate;
                all.steadyErrors.insert (all.steadyErrors.end(), f.steadyErrors.begin(), f.steadyErrors.end());
                all.octaveErrors += f.octaveErrors;
                all.hops += f.hops;
                all.firstReading = std::max (all.firstReading == HUGE_VAL ? 0.0 : all.firstReading, f.firstReading);
            }
    std::printf ("far-off notes: median %.3f c, 95%% %.3f c, octave errors %d of %d hops, slowest first reading %.3f s\n",
                 all.percentile (0.5), all.percentile (0.95), all.octaveErrors, all.hops, all.firstReading);
}

TEST (SingleNote, ClarityTellsOneNoteFromAStrum)
{
    constexpr double rate = 44100;
    std::vector<float> strum ((size_t) (1.2 * rate), 0.0f);
    for (int s = 0; s < numStrings; ++s)
        test::mixInto (strum,
                       test::guitarPluck ((double) Tuning {}.targetHz (s), rate, 1.2, { 1.0, 0.6, 0.4 }, 0.15, 1.5, (unsigned) s + 7));
    const auto note = track (test::guitarPluck (noteHz (45), rate, 1.2, test::weakFundamental()), rate);
    const auto chord = track (strum, rate);

    auto shareClear = [] (const std::vector<HopRecord>& hops) {
        int clear = 0, counted = 0;
        for (const auto& h : hops)
            if (h.seconds >= attackSeconds)
            {
                ++counted;
                clear += h.estimate.clarity >= SingleNoteRule::enterClarity;
            }
        return (double) clear / std::max (counted, 1);
    };
    std::printf ("clear hops: single note %.2f, strum %.2f\n", shareClear (note), shareClear (chord));
    EXPECT_GE (shareClear (note), 0.99);
    EXPECT_LE (shareClear (chord), 0.01);
}

TEST (SingleNote, SilenceAndNoiseGiveNoNote)
{
    constexpr double rate = 48000;
    for (const auto& signal : { std::vector<float> ((size_t) rate, 0.0f), test::whiteNoise (rate, 1.0, -30.0) })
        for (const auto& h : track (signal, rate))
            EXPECT_LT (h.estimate.clarity, SingleNoteRule::stayClarity) << "at " << h.seconds << " s";
}

namespace
{
using Shown = std::array<long double, numStrings>;

/** A rule fed `agreeing` hops of one estimate, then asked with the strings the banks show (0: not shown). */
SingleNoteReading decideAfter (SingleNoteRule& rule, double hz, double clarity, const Shown& shown, const Tuning& tuning = {})
{
    for (int i = 0; i < SingleNoteRule::agreeingEstimates; ++i)
        rule.addEstimate ({ hz, clarity });
    std::array<overtones::ShownString, numStrings> strings {};
    for (size_t i = 0; i < strings.size(); ++i)
        strings[i].hz = shown[i];
    return rule.decide (strings, tuning);
}

constexpr Shown noStrings {};
} // namespace

TEST (SingleNoteRule, TellsTheNoteItsStringAndWhichWayToTurn)
{
    // E4 a semitone flat: D#4, on the E4 string, 100 cents to go up.
    SingleNoteRule rule;
    const double dSharp4 = noteHz (63) * std::pow (2.0, 0.4 / 1200);
    const auto r = decideAfter (rule, dSharp4, 0.99, noStrings);
    ASSERT_TRUE (r.present);
    EXPECT_EQ (r.nearest, 63);
    EXPECT_NEAR (r.cents, 0.4, 1e-6);
    EXPECT_EQ (r.string, 5);
    EXPECT_NEAR (r.stringCents, -99.6, 1e-6);

    // The same note at A4 = 432 Hz is a quarter tone sharp of its D#4.
    Tuning low;
    low.a4Hz = 432;
    SingleNoteRule other;
    const auto at432 = decideAfter (other, dSharp4, 0.99, noStrings, low);
    EXPECT_EQ (at432.nearest, 63);
    EXPECT_NEAR (at432.cents, 0.4 + 1200 * std::log2 (440.0 / 432.0), 1e-6);
}

TEST (SingleNoteRule, OneNoteOrAStrumWithHysteresis)
{
    const double a2 = noteHz (45);
    Shown partials {};
    partials[1] = a2;           // its own string
    partials[5] = 3 * a2 + 0.5; // its third partial on E4, 5 cents sharp of it
    Shown oneStray = partials;
    oneStray[3] = noteHz (55); // G3: no multiple of A2
    Shown twoStrays = oneStray;
    twoStrays[4] = noteHz (59);
    Shown loneStray {};
    loneStray[2] = noteHz (50) * 1.0006; // D3, no multiple of A2

    struct Step
    {
        const char* what;
        double clarity;
        const Shown* shown;
        bool present;
    };
    const Step steps[] = {
        { "a strum: strings off its multiples", 0.97, &oneStray, false },
        { "a clear note whose partials light strings", 0.97, &partials, true },
        { "a second string touched by accident", 0.90, &oneStray, true },
        { "less clear, still one note", 0.85, &partials, true },
        { "a strum", 0.90, &twoStrays, false },
        { "not clear enough to start again", 0.85, &partials, false },
        { "clear again", 0.95, &partials, true },
        { "no clear period", 0.5, &partials, false },
        // Two notes whose sum repeats at a lower period, claimed before either
        // string was lit: once one string shows off the note's multiples and
        // none on them, the note was never there.
        { "a note claimed while no string is lit yet", 0.97, &noStrings, true },
        { "a string lit off its multiples, none on them", 0.97, &loneStray, false },
    };
    SingleNoteRule rule;
    for (const auto& step : steps)
        EXPECT_EQ (decideAfter (rule, a2, step.clarity, *step.shown).present, step.present) << step.what;
}

TEST (SingleNoteRule, EstimatesMustAgreeAndNotesFarBelowTheStringsAreNoNote)
{
    SingleNoteRule rule;
    rule.addEstimate ({ 110.0, 0.99 });
    rule.addEstimate ({ 110.0 * std::pow (2.0, 6.0 / 1200), 0.99 });
    rule.addEstimate ({ 110.0, 0.99 });
    EXPECT_FALSE (rule.decide ({}, {}).present) << "6 cents apart";

    // Seven semitones below E2 (A1) still reads; an octave below (E1, or the
    // common period of a harmonic chord) does not, unless the tuning goes that low.
    SingleNoteRule a1Rule, e1Rule, dropRule;
    EXPECT_TRUE (decideAfter (a1Rule, noteHz (33), 0.99, noStrings).present);
    EXPECT_FALSE (decideAfter (e1Rule, noteHz (28), 0.99, noStrings).present);
    EXPECT_TRUE (decideAfter (dropRule, noteHz (28), 0.99, noStrings, *Tuning::custom ("B1,E2,A2,D3,G3,C4")).present);
}

TEST (SingleNoteRule, TheSpreadTheMeanAndTheClarityComeFromTheRightEstimates)
{
    const auto at = [] (double cents) { return 110.0 * std::pow (2.0, cents / 1200); };

    // +8, 0, +4 cents, newest last: the three latest span 8 cents, no note
    // (the two newest alone would agree).
    SingleNoteRule spread;
    for (const double c : { 8.0, 0.0, 4.0 })
        spread.addEstimate ({ at (c), 0.99 });
    EXPECT_FALSE (spread.decide ({}, {}).present) << "the spread left out the oldest of the three";

    // 8 estimates at +4 c, 2 at 116 Hz, 6 at 110 Hz: the mean is the 6 latest
    // alone; it stops at 116 Hz and never reaches the +4 c ones behind it.
    SingleNoteRule mean;
    for (int i = 0; i < 8; ++i)
        mean.addEstimate ({ at (4.0), 0.99 });
    for (int i = 0; i < 2; ++i)
        mean.addEstimate ({ 116.0, 0.99 });
    for (int i = 0; i < 6; ++i)
        mean.addEstimate ({ 110.0, 0.99 });
    EXPECT_DOUBLE_EQ (mean.noteHz(), 110.0);

    // Five clear estimates, then one of clarity 0.5: the newest decides.
    SingleNoteRule clarity;
    for (int i = 0; i < 5; ++i)
        clarity.addEstimate ({ 110.0, 0.99 });
    clarity.addEstimate ({ 110.0, 0.5 });
    EXPECT_FALSE (clarity.decide ({}, {}).present) << "an unclear newest estimate shows a note";
}

TEST (SingleNoteRule, ANoteMidwayBetweenTwoStringsStaysWithTheLowerOne)
{
    // E2 to A2 is 500 cents. While the two distances differ by less than half a
    // cent (up to 250.25 c above E2) the lower string keeps the note; beyond
    // that the nearer string takes it.
    const double e2 = noteHz (40);
    struct Case
    {
        double centsAboveE2;
        int string;
    };
    for (const auto c : { Case { 249.5, 0 }, Case { 250.0, 0 }, Case { 250.2, 0 }, Case { 250.3, 1 }, Case { 251.0, 1 } })
    {
        SCOPED_TRACE (c.centsAboveE2);
        const auto r = readingOf (e2 * std::pow (2.0, c.centsAboveE2 / 1200), 0.99, Tuning {});
        EXPECT_EQ (r.string, c.string);
    }
}
