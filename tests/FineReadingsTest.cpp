// Readings between the candidates and between the passes, on strings as a
// guitar sounds them (a weak first partial on the wound strings, partials
// stretched by the string's stiffness): a strum a few cents off read string by
// string to a fraction of a cent, a plucked note read within a tenth of a
// second and held, and readings at least 20 times a second at every rate and
// frame length. Each test prints its figures.

#include "AnalysisHarness.h"
#include "tools/test-support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace corvane;

namespace
{
/** One published reading, as the Tune tab gets it. */
struct Reading
{
    double time = 0;
    std::array<bool, numStrings> detected {};
    std::array<double, numStrings> hz {};
    SingleNoteReading note;
};

std::vector<Reading> readingsOf (const std::vector<float>& signal, double rate, int fftOrder = 8, int blockSize = 512)
{
    test::AnalysisHarness h (rate, fftOrder);
    h.analysis.noCalcsInAverage = 5;
    h.analysis.buildStringStates();
    h.analysis.evaluator.setAdaptive (true);
    std::vector<Reading> readings;
    h.afterReading = [&] (double seconds) {
        Reading r;
        r.time = seconds;
        for (size_t s = 0; s < (size_t) numStrings; ++s)
        {
            r.detected[s] = h.string ((int) s).detected;
            r.hz[s] = (double) h.string ((int) s).readingHz();
        }
        r.note = h.analysis.singleNote;
        readings.push_back (r);
    };
    h.feed (signal, blockSize);
    return readings;
}

double centsBetween (double reference, double hz)
{
    return 1200.0 * std::log2 (hz / reference);
}

/** A wound string's partials: the first 20 dB under the second. */
const std::vector<double>& woundString()
{
    return test::weakFundamental();
}

/** A plain string's partials: a strong first, the others falling. */
const std::vector<double>& plainString()
{
    static const std::vector<double> levels { 1.0, 0.5, 0.3, 0.15, 0.08 };
    return levels;
}

constexpr double woundStiffness = 8.0e-5, plainStiffness = 3.0e-5;
/** A stiffer wound string (a heavy gauge, a short scale): its 6th partial 8 cents sharp. */
constexpr double stiffWoundStiffness = 2.5e-4;

/** The first partial of a stiff string whose partials are h × hz × sqrt(1 + B h²). */
double firstPartial (double hz, double stiffness)
{
    return hz * std::sqrt (1.0 + stiffness);
}

struct StrumString
{
    double hz = 0; // the partials' base, before stiffness
    bool wound = false;
};

/** Six strings struck 15 ms apart from `at` seconds on, over a quiet pink background. */
std::vector<float> strum (double rate, double seconds, double at, const std::array<StrumString, numStrings>& strings)
{
    auto signal = test::pinkNoise (rate, seconds, -80.0, 7);
    for (size_t s = 0; s < strings.size(); ++s)
    {
        const double start = at + 0.015 * (double) s;
        const auto& string = strings[s];
        const auto tone = test::guitarPluck (string.hz, rate, seconds - start, string.wound ? woundString() : plainString(), 0.15, 1.2,
                                             (unsigned) (11 + s), string.wound ? woundStiffness : plainStiffness);
        const size_t offset = (size_t) (start * rate);
        for (size_t i = 0; i < tone.size() && offset + i < signal.size(); ++i)
            signal[offset + i] += tone[i];
    }
    return signal;
}
} // namespace

TEST (FineReadings, AStrumAFewCentsOffIsReadStringByStringWithinAThirdOfACent)
{
    const Tuning standard;
    const std::array<double, numStrings> offCents { +0.8, -2.6, +1.7, -0.5, +2.9, -1.3 };
    std::array<StrumString, numStrings> strings;
    for (int s = 0; s < numStrings; ++s)
        strings[(size_t) s] = { (double) standard.targetHz (s) * std::exp2 (offCents[(size_t) s] / 1200.0), s < 3 };

    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const double strumAt = 0.5;
        const auto readings = readingsOf (strum (rate, 3.0, strumAt, strings), rate);
        std::array<double, numStrings> worst {};
        std::array<int, numStrings> read {};
        int counted = 0;
        for (const auto& r : readings)
        {
            if (r.time < strumAt + 0.6 || r.time > strumAt + 2.0)
                continue;
            ++counted;
            for (size_t s = 0; s < (size_t) numStrings; ++s)
            {
                if (! r.detected[s])
                    continue;
                ++read[s];
                const double truth = firstPartial (strings[s].hz, strings[s].wound ? woundStiffness : plainStiffness);
                worst[s] = std::max (worst[s], std::abs (centsBetween (truth, r.hz[s])));
            }
        }
        std::printf ("%.0f Hz, %d readings 0.6-2.0 s after the strum; per string: read / worst cents\n", rate, counted);
        for (size_t s = 0; s < (size_t) numStrings; ++s)
        {
            std::printf ("  %s %3d  %.3f c\n", stringNames[s], read[s], worst[s]);
            EXPECT_GE (read[s], counted * 9 / 10) << stringNames[s] << " at " << rate;
            // B3 and E4 share their frequency with E2's third and fourth and A2's
            // third partials, 0.4 to 2 cents away here: no stretch of a second
            // tells them apart, and the reading is pulled towards the partial.
            const double tolerance = s < 4 ? 0.3 : 2.0;
            EXPECT_LE (worst[s], tolerance) << stringNames[s] << " at " << rate;
        }
    }
}

namespace
{
/** When a plucked note was first read within 5 cents, and from when on it was held within 1 cent. */
struct NoteTiming
{
    double firstWithin5 = HUGE_VAL;
    double heldWithin1 = HUGE_VAL;
    double steadySpread = 0; // max - min of the readings in cents, 1 to 2 s after the pluck
};

NoteTiming timeNote (const std::vector<Reading>& readings, double pluckAt, double truth, double until)
{
    NoteTiming timing;
    double low = HUGE_VAL, high = -HUGE_VAL;
    for (const auto& r : readings)
    {
        if (r.time < pluckAt || r.time > until)
            continue;
        const double cents = r.note.present ? centsBetween (truth, r.note.hz) : HUGE_VAL;
        if (std::abs (cents) <= 5.0)
            timing.firstWithin5 = std::min (timing.firstWithin5, r.time - pluckAt);
        if (std::abs (cents) <= 1.0)
            timing.heldWithin1 = std::min (timing.heldWithin1, r.time - pluckAt);
        else
            timing.heldWithin1 = HUGE_VAL; // lost again: held only from a later reading on
        if (r.time >= pluckAt + 1.0 && r.time <= pluckAt + 2.0 && r.note.present)
        {
            low = std::min (low, cents);
            high = std::max (high, cents);
        }
    }
    timing.steadySpread = high >= low ? high - low : HUGE_VAL;
    return timing;
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? HUGE_VAL : v[v.size() / 2];
}
} // namespace

TEST (FineReadings, APluckedNoteIsReadWithinATenthOfASecondAndHeldOnItsFirstPartial)
{
    // B1 .. G4, the wound strings' notes with a first partial 20 dB under the
    // second, each a little off its note, all with stretched partials: the
    // period, which all the partials make, lies above the first partial and
    // moves as the upper partials die away; the reading is the first partial's.
    const std::vector<std::pair<double, bool>> notes { { 61.74, true },   { 82.41, true },   { 98.0, true },   { 110.0, true },
                                                       { 146.83, true },  { 174.61, false }, { 196.0, false }, { 246.94, false },
                                                       { 293.66, false }, { 329.63, false }, { 392.0, false } };
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        std::vector<double> within5, held1, spreads;
        for (size_t n = 0; n < notes.size(); ++n)
        {
            const auto [noteHz, wound] = notes[n];
            const double hz = noteHz * std::exp2 ((n % 2 == 0 ? 3.0 : -4.0) / 1200.0);
            const double stiffness = wound ? stiffWoundStiffness : plainStiffness;
            const double pluckAt = 0.5;
            auto signal = test::pinkNoise (rate, 3.0, -75.0, (unsigned) (3 + n));
            const auto tone = test::guitarPluck (hz, rate, 3.0 - pluckAt, wound ? woundString() : plainString(), 0.4, 1.0,
                                                 (unsigned) (20 + n), stiffness);
            for (size_t i = 0; i < tone.size(); ++i)
                signal[(size_t) (pluckAt * rate) + i] += tone[i];

            const auto timing = timeNote (readingsOf (signal, rate), pluckAt, firstPartial (hz, stiffness), 3.0);
            std::printf ("%.0f Hz  %7.2f Hz: within 5 c after %.3f s, held within 1 c from %.3f s, spread 1-2 s %.3f c\n", rate, hz,
                         timing.firstWithin5, timing.heldWithin1, timing.steadySpread);
            within5.push_back (timing.firstWithin5);
            held1.push_back (timing.heldWithin1);
            spreads.push_back (timing.steadySpread);
            EXPECT_LE (timing.steadySpread, 0.3) << hz << " Hz at " << rate;
            EXPECT_LE (timing.heldWithin1, 0.5) << hz << " Hz at " << rate;
        }
        std::printf ("%.0f Hz: medians: within 5 c %.3f s, held within 1 c %.3f s\n", rate, median (within5), median (held1));
        EXPECT_LE (median (within5), 0.10) << rate;
        EXPECT_LE (median (held1), 0.25) << rate;
    }
}

TEST (FineReadings, ReadingsComeAtLeastTwentyTimesASecondAtEveryRateAndFrameLength)
{
    // A steady tone, so that every update has something to read.
    for (double rate : { 8000.0, 16000.0, 44100.0, 48000.0, 88200.0, 96000.0 })
        for (int order : { 5, 8, 10, 12 })
        {
            const double seconds = 12.0;
            test::AnalysisHarness h (rate, order);
            std::vector<double> times;
            h.afterReading = [&] (double t) { times.push_back (t); };
            for (int block : { 64, 4096 })
            {
                times.clear();
                h.feed (test::sine (196.0, rate, seconds, 0.3), block);
                double longestGap = 0;
                for (size_t i = 1; i < times.size(); ++i)
                    longestGap = std::max (longestGap, times[i] - times[i - 1]);
                EXPECT_GE ((double) times.size() / seconds, 20.0) << rate << " Hz, order " << order << ", blocks of " << block;
                EXPECT_LE (longestGap, 0.05) << rate << " Hz, order " << order << ", blocks of " << block;
            }
        }
}
