// Readings as a player meets them in the first minutes, with the adaptive rule:
// a pluck right after a start, mains hum whose harmonics the notch leaves and
// whose frequency drifts, changes of the background, overtones of the low
// strings, and peg turns. Each test prints its figures.

#include "AnalysisHarness.h"
#include "DetectionRate.h"
#include "tools/test-support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

using namespace corvane;

namespace
{
/** The strings' exact targets in standard tuning at 440 Hz. */
const StringTargets standardTargets = Tuning {}.targets();

constexpr double rate = 48000;
constexpr int e2 = 0, a2 = 1, d3 = 2, g3 = 3, b3 = 4, e4 = 5;

struct PassRecord
{
    double start = 0, end = 0;
    std::array<bool, numStrings> detected {};
    std::array<bool, numStrings> overtone {};
    std::array<long double, numStrings> reading {};
    std::array<long double, numStrings> shown {}; // nominal + averaged offset
};

struct RunOptions
{
    int humHz = 0; // notch on for 50 or 60
    int average = 5;
};

std::vector<PassRecord> runAdaptive (const std::vector<float>& signal, const RunOptions& o = {})
{
    test::AnalysisHarness h (rate);
    h.analysis.signalPath.humFilterOn = o.humHz != 0;
    h.analysis.signalPath.use60HzFilter = o.humHz == 60;
    h.analysis.signalPath.selectHumFilter (rate);
    h.analysis.noCalcsInAverage = o.average;
    h.analysis.buildStringStates();
    h.analysis.evaluator.setAdaptive (true);

    std::vector<PassRecord> passes;
    const double frameSeconds = h.analysis.signalPath.getFftSize() / h.analysis.signalPath.getAnalysisRate();
    h.afterPass = [&] (const std::vector<StringState>& states) {
        PassRecord r;
        r.end = (double) h.analysis.signalPath.frameEndInputSample() / rate;
        r.start = r.end - frameSeconds;
        for (size_t s = 0; s < (size_t) numStrings; ++s)
        {
            r.detected[s] = states[s].detected;
            r.overtone[s] = states[s].overtoneOf >= 0;
            r.reading[s] = states[s].best.frequency;
            r.shown[s] = standardTargets[s] + states[s].meanOffset;
        }
        passes.push_back (r);
    };
    h.feed (signal);
    return passes;
}

using test::detectionRate;

/** Longest run of consecutive passes, among those ending after `from`, in which
    any string was lit. */
int longestLitRun (const std::vector<PassRecord>& passes, double from)
{
    int longest = 0, run = 0;
    for (const auto& p : passes)
    {
        if (p.end <= from)
            continue;
        bool any = false;
        for (bool d : p.detected)
            any = any || d;
        run = any ? run + 1 : 0;
        longest = std::max (longest, run);
    }
    return longest;
}

/** A string with the given partial amplitudes (first = fundamental), decaying,
    starting after `delay` seconds with the pick's thump (20 ms of noise below
    about 400 Hz, as loud as the string), a little sharp at first (a hard pluck
    stretches the string: 0.5 %, settling over 0.1 s), and losing three quarters
    of its level in the first few tenths of a second before the long decay. */
std::vector<float> pluck (double hz, double seconds, double peak, std::vector<double> partials, double delay = 0.0,
                          double decayPerSecond = 1.0, unsigned seed = 1, double fastPart = 0.75)
{
    std::vector<float> s ((size_t) ((delay + seconds) * rate));
    double norm = 0;
    for (double a : partials)
        norm += a;
    std::mt19937 random (seed);
    std::normal_distribution<double> gauss;
    const double smoothing = std::exp (-2.0 * M_PI * 400.0 / rate);
    double thump = 0, phase = 0;
    const size_t first = (size_t) (delay * rate);
    for (size_t i = first; i < s.size(); ++i)
    {
        const double t = (double) (i - first) / rate;
        phase += 2.0 * M_PI * hz * (1.0 + 0.005 * std::exp (-t / 0.1)) / rate;
        double v = 0;
        for (size_t h = 0; h < partials.size(); ++h)
            v += partials[h] * std::sin ((double) (h + 1) * phase);
        thump = smoothing * thump + (1.0 - smoothing) * gauss (random);
        const double attack = 8.0 * thump * std::exp (-t / 0.02);
        const double envelope = fastPart * std::exp (-t / 0.15) + (1.0 - fastPart) * std::exp (-decayPerSecond * t);
        s[i] = (float) (peak * (envelope * v / norm + attack));
    }
    return s;
}

/** Mains hum with harmonics 1 .. 8 (amplitude 1/k, the 3rd and 5th stronger as
    from a transformer), peak of the fundamental in dBFS. */
std::vector<float> richHum (double mainsHz, double seconds, double fundamentalDbfs, double delay = 0.0)
{
    std::vector<float> s ((size_t) ((delay + seconds) * rate));
    const double a = test::fromDbfs (fundamentalDbfs);
    const double weights[8] = { 1.0, 0.3, 0.5, 0.15, 0.3, 0.08, 0.1, 0.05 };
    for (size_t i = (size_t) (delay * rate); i < s.size(); ++i)
    {
        const double t = (double) i / rate;
        double v = 0;
        for (int k = 1; k <= 8; ++k)
            v += weights[k - 1] * std::sin (2.0 * M_PI * mainsHz * k * t + 0.3 * k);
        s[i] = (float) (a * v);
    }
    return s;
}

std::vector<float> pink (double seconds, double dbfs, unsigned seed)
{
    return test::pinkNoise (rate, seconds, dbfs, seed);
}

void mix (std::vector<float>& into, const std::vector<float>& other)
{
    if (other.size() > into.size())
        into.resize (other.size(), 0.0f);
    test::mixInto (into, other);
}

const std::vector<double> plainPartials { 1.0, 0.5, 0.33 };
// Strong partials: the 2nd stronger than the fundamental, the 3rd and 4th 13 to
// 15 dB below the fundamental.
const std::vector<double> strongPartials { 1.0, 1.3, 0.22, 0.18, 0.1 };
// A low string on a pickup: the 2nd partial 7 dB stronger than the fundamental,
// the 3rd and 4th only 9 to 11 dB below the fundamental (15 to 17 below the 2nd).
const std::vector<double> pickupPartials { 0.6, 1.3, 0.22, 0.18, 0.1 };
// Partials as strong as the fundamental: a played string could sound the same,
// so these are not hidden (figures only).
const std::vector<double> richPartials { 1.0, 1.2, 1.0, 0.8, 0.5, 0.4 };

/** Strings that the 3rd and 4th partials of a played string fall on. */
bool underPartials (int played, int other)
{
    return (played == e2 && (other == b3 || other == e4)) || (played == a2 && other == e4);
}
} // namespace

TEST (Readings, APluckRightAfterAStartIsFoundAtOnce)
{
    const double pluckAt = 0.05;
    double worstRate = 1, worstEarly = 1, sumRate = 0, sumEarly = 0, worstOther = 0;
    std::vector<double> latencies;
    int runs = 0;
    for (double peak : { 0.3, 0.05 })
        for (int played = 0; played < numStrings; ++played)
        {
            const double hz = standardTargets[played] + 0.4;
            // The tuner starts 50 ms before the pluck.
            auto signal = pink (3.55, -60, (unsigned) played + 3);
            mix (signal, pluck (hz, 3.5, peak, plainPartials, pluckAt, 1.0, (unsigned) played));
            const auto passes = runAdaptive (signal);
            // Its first 2 s, where even the quiet pluck stands 20 dB over the noise.
            const double sustain = detectionRate (passes, played, 0, 2.05);
            const double early = detectionRate (passes, played, 0, 1.55);
            worstRate = std::min (worstRate, sustain);
            worstEarly = std::min (worstEarly, early);
            sumRate += sustain;
            sumEarly += early;
            ++runs;
            double latency = 99;
            for (const auto& p : passes)
                if (p.detected[(size_t) played] && std::fabs ((double) p.reading[(size_t) played] - hz) <= 1.0)
                {
                    latency = p.end - pluckAt;
                    break;
                }
            latencies.push_back (latency);
            for (int other = 0; other < numStrings; ++other)
                if (other != played && ! underPartials (played, other))
                    worstOther = std::max (worstOther, detectionRate (passes, other, 0, 3.5));

            EXPECT_GE (sustain, 0.9) << stringNames[played] << " at " << peak;
            EXPECT_LE (latency, 0.5) << stringNames[played] << " at " << peak;
            EXPECT_LE (worstOther, 0.05) << stringNames[played] << " at " << peak;
        }
    std::sort (latencies.begin(), latencies.end());
    std::printf ("pluck right after a start: played string found in %.1f %% of its sustain (worst %.1f %%), "
                 "%.1f %% of its first 1.5 s (worst %.1f %%); first reading within 1 Hz after %.2f s (median, worst %.2f s); "
                 "another string (not under its partials) lit in <= %.1f %%\n",
                 100 * sumRate / runs, 100 * worstRate, 100 * sumEarly / runs, 100 * worstEarly, latencies[latencies.size() / 2],
                 latencies.back(), 100 * worstOther);

    // Noise alone right from the start.
    int lit = 0, total = 0;
    for (unsigned seed = 1; seed <= 20; ++seed)
        for (double dbfs : { -60.0, -40.0 })
        {
            const auto passes = runAdaptive (pink (3.0, dbfs, seed));
            for (const auto& p : passes)
                for (bool d : p.detected)
                {
                    lit += d ? 1 : 0;
                    ++total;
                }
        }
    std::printf ("noise from the start: %.2f %% of string readings lit\n", 100.0 * lit / total);
    EXPECT_LE ((double) lit / total, 0.002);
}

TEST (Readings, HumTheNotchLeavesLightsNoString)
{
    double worstAll = 0;
    for (double mains : { 50.0, 49.9, 50.1 })
    {
        auto signal = pink (30, -60, 5);
        mix (signal, richHum (mains, 30, -30));
        const auto passes = runAdaptive (signal, { 50 });
        int lit = 0, total = 0;
        for (const auto& p : passes)
            for (bool d : p.detected)
            {
                lit += d ? 1 : 0;
                ++total;
            }
        const double share = (double) lit / total;
        std::printf ("hum at %.1f Hz (notch 50 Hz): %.2f %% of string readings lit\n", mains, 100 * share);
        worstAll = std::max (worstAll, share);
        EXPECT_LE (share, 0.01) << mains;
    }

    // A B3 tuned near the hum's 5th harmonic is shown while it rings well above it
    // (a long ring: from 30 dB down to 13 dB over the line).
    auto signal = pink (6, -60, 6);
    mix (signal, richHum (50, 6, -30));
    mix (signal, pluck (249.7, 4.0, 0.6, plainPartials, 2.0, 1.0, 9, 0.0));
    const auto passes = runAdaptive (signal, { 50 });
    const double b3Shown = detectionRate (passes, b3, 2.0, 4.0);
    std::printf ("B3 plucked at 249.7 Hz over 50 Hz hum: shown in %.1f %% of its first 2 s\n", 100 * b3Shown);
    EXPECT_GE (b3Shown, 0.9);
}

TEST (Readings, ChangesOfTheBackgroundLightAStringForOnePassAtMost)
{
    struct Step
    {
        const char* name;
        std::vector<float> signal;
        int humHz;
    };
    const double before = 8, after = 8;
    std::vector<Step> steps;
    {
        std::vector<float> s ((size_t) (before * rate), 0.0f);
        auto noise = pink (after, -50, 21);
        s.insert (s.end(), noise.begin(), noise.end());
        steps.push_back ({ "digital silence to noise", std::move (s), 0 });
    }
    {
        auto s = pink (before, -60, 22);
        auto louder = pink (after, -40, 23);
        s.insert (s.end(), louder.begin(), louder.end());
        steps.push_back ({ "noise up 20 dB", std::move (s), 0 });
    }
    for (double mains : { 50.0, 50.1 })
    {
        auto s = pink (before + after, -60, 24);
        mix (s, richHum (mains, after, -30, before));
        steps.push_back ({ mains == 50 ? "50 Hz hum appears (notch on)" : "50.1 Hz hum appears (notch on)", std::move (s), 50 });
    }

    for (const auto& step : steps)
    {
        const auto passes = runAdaptive (step.signal, { step.humHz });
        const int run = longestLitRun (passes, before - 0.5);
        std::printf ("%s: strings lit for %d passes in a row at most\n", step.name, run);
        EXPECT_LE (run, 1) << step.name;
    }
}

TEST (Readings, OvertonesOfTheLowStringsAreNotReadAsStrings)
{
    // E2 and A2 alone, with strong partials.
    struct Alone
    {
        int played;
        std::vector<int> partners;
        bool rich;
    };
    for (const auto& c :
         { Alone { e2, { b3, e4 }, false }, Alone { a2, { e4 }, false }, Alone { e2, { b3, e4 }, true }, Alone { a2, { e4 }, true } })
    {
        const double hz = standardTargets[c.played] + 0.3;
        auto signal = pink (5, -60, 31);
        mix (signal, pluck (hz, 4.0, 0.3, c.rich ? richPartials : pickupPartials, 0.5, 0.8, 32));
        const auto passes = runAdaptive (signal);
        EXPECT_GE (detectionRate (passes, c.played, 0.6, 4.5), 0.9) << stringNames[c.played];
        for (int partner : c.partners)
        {
            const double lit = detectionRate (passes, partner, 0.6, 4.5);
            int marked = 0, inside = 0;
            for (const auto& p : passes)
                if (p.start >= 0.6 && p.end <= 4.5)
                {
                    ++inside;
                    marked += p.overtone[(size_t) partner] ? 1 : 0;
                }
            std::printf ("%s alone (%s partials): %s lit in %.1f %% of its sustain, drawn as its overtone in %.1f %%\n",
                         stringNames[c.played], c.rich ? "3rd as strong as the fundamental" : "2nd 7 dB over the fundamental",
                         stringNames[partner], 100 * lit, 100.0 * marked / inside);
            // The probe at twice the low string's reading is tuned from the pass
            // before the last: the first two passes of a pluck go without it.
            if (! c.rich)
            {
                EXPECT_LE (lit, 0.2) << stringNames[c.played] << " lights " << stringNames[partner];
                EXPECT_GE (marked, inside * 6 / 10) << stringNames[partner] << " not drawn as an overtone";
            }
        }
    }

    // The same plucks with the partner string played too, at a similar level.
    struct Together
    {
        int low, high;
        double highOffset;
    };
    for (const auto& c : { Together { e2, b3, -0.6 }, Together { e2, e4, 0.5 }, Together { a2, e4, -0.4 } })
    {
        auto signal = pink (5, -60, 33);
        mix (signal, pluck (standardTargets[c.low] + 0.3, 4.0, 0.3, pickupPartials, 0.5, 0.8, 34));
        mix (signal, pluck (standardTargets[c.high] + c.highOffset, 4.0, 0.2, plainPartials, 0.5, 1.0, 35));
        const auto passes = runAdaptive (signal);
        const double shown = detectionRate (passes, c.high, 0.6, 4.5);
        std::printf ("%s with %s played: %s shown in %.1f %% of its sustain\n", stringNames[c.low], stringNames[c.high],
                     stringNames[c.high], 100 * shown);
        EXPECT_GE (shown, 0.7) << stringNames[c.high];
    }

    // Strums of all six strings, each rich in overtones: strings shown in 90 % of the sustain.
    const double strumOffsets[3][numStrings] = { { 0.3, -0.4, 0.2, 0.6, -0.5, 0.4 },
                                                 { -0.8, 0.5, -1.2, 0.1, 0.9, -0.3 },
                                                 { 0.0, 0.0, 0.0, 0.0, 0.0, 0.0 } };
    int kept = 0;
    for (int strum = 0; strum < 3; ++strum)
    {
        auto signal = pink (5, -60, 40 + (unsigned) strum);
        for (int s = 0; s < numStrings; ++s)
            mix (signal,
                 pluck (standardTargets[s] + strumOffsets[strum][s], 4.5 - 0.02 * s, 0.08, strongPartials, 0.5 + 0.02 * s, 0.7,
                        (unsigned) (50 + s)));
        const auto passes = runAdaptive (signal);
        for (int s = 0; s < numStrings; ++s)
            kept += detectionRate (passes, s, 0.7, 4.5) >= 0.9 ? 1 : 0;
    }
    std::printf ("strums rich in overtones: %d of 18 strings shown in 90 %% of the sustain\n", kept);
    EXPECT_GE (kept, 16);
}

TEST (Readings, TheShownValueFollowsAPegTurnWithinTwoPasses)
{
    // A held note, turned by `step` Hz over 0.1 s at t = 4 s, noise at -50 dBFS.
    const double stepAt = 4.0, seconds = 8.0;
    int worstPasses = 0;
    for (double step : { 0.6, -0.6, 1.5, -3.0 })
        for (int s : { e2, d3, b3 })
        {
            const double from = standardTargets[s] - 0.8, to = from + step;
            std::vector<float> signal ((size_t) (seconds * rate));
            double phase = 0;
            for (size_t i = 0; i < signal.size(); ++i)
            {
                const double t = (double) i / rate;
                const double f = t < stepAt ? from : t > stepAt + 0.1 ? to : from + step * (t - stepAt) / 0.1;
                phase += 2.0 * M_PI * f / rate;
                signal[i] = (float) (0.2 * std::sin (phase));
            }
            mix (signal, pink (seconds, -50, 60));
            const auto passes = runAdaptive (signal);
            // Passes after the first whose frame lies wholly after the turn.
            int settledAfter = -1, count = 0;
            for (const auto& p : passes)
            {
                if (p.start < stepAt + 0.1)
                    continue;
                ++count;
                const bool near = std::fabs ((double) p.shown[(size_t) s] - to) <= 0.1;
                if (! near)
                    settledAfter = -1;
                else if (settledAfter < 0)
                    settledAfter = count;
            }
            std::printf ("%s turned by %+.1f Hz: shown within 0.1 Hz from the %d. pass after the turn\n", stringNames[s], step,
                         settledAfter);
            worstPasses = std::max (worstPasses, settledAfter < 0 ? 99 : settledAfter);
            EXPECT_GE (settledAfter, 1);
            EXPECT_LE (settledAfter, 2) << stringNames[s] << " " << step;
        }

    // A steady note in noise: the shown value stays as still as the average of five.
    for (double noise : { -50.0, -35.0 })
    {
        auto signal = test::sine (standardTargets[g3] + 0.25, rate, 20, 0.05);
        mix (signal, pink (20, noise, 61));
        const auto passes = runAdaptive (signal);
        double sum = 0, squares = 0, largestJump = 0, previous = 0;
        int n = 0;
        for (const auto& p : passes)
        {
            if (p.start < 3.0 || ! p.detected[g3])
                continue;
            const double v = (double) p.shown[g3];
            if (n > 0)
                largestJump = std::max (largestJump, std::fabs (v - previous));
            previous = v;
            sum += v;
            squares += v * v;
            ++n;
        }
        const double mean = sum / n, deviation = std::sqrt (std::max (0.0, squares / n - mean * mean));
        std::printf ("steady G3 in noise at %.0f dBFS: shown value varies by %.3f Hz (standard deviation), largest step %.2f Hz\n", noise,
                     deviation, largestJump);
    }
}

TEST (Readings, AStringOnAHumLineIsShownWhenPluckedAndPluckedAgain)
{
    // A string tuned onto a harmonic of the hum that the notch leaves (250 and
    // 200 Hz for 50 Hz mains, 240 Hz for 60 Hz), plucked and, 1.5 s later while it
    // still rings, plucked again as hard: the second pluck stops the first. The
    // pick's thump makes the notch ring at 100 and 150 Hz, so A2 and D3 rise on
    // their hum lines with the string; a soft pluck's thump may lift the frame a
    // pass before the string rises.
    struct Case
    {
        int mains, string;
        double hz, firstPeak;
    };
    for (const auto c : { Case { 50, b3, 249.7, 0.3 }, Case { 50, g3, 200.2, 0.3 }, Case { 60, b3, 240.2, 0.3 },
                          Case { 50, g3, 200.2, 0.1 }, Case { 60, b3, 240.2, 0.1 } })
    {
        auto signal = pink (6, -60, 6);
        mix (signal, richHum (c.mains, 6, -30));
        mix (signal, pluck (c.hz, 1.5, c.firstPeak, plainPartials, 2.0, 1.0, 9, 0.0));
        mix (signal, pluck (c.hz, 2.5, 0.6, plainPartials, 3.5, 1.0, 10, 0.0));
        const auto passes = runAdaptive (signal, { c.mains });
        const double first = detectionRate (passes, c.string, 2.0, 3.5);
        const double again = detectionRate (passes, c.string, 3.5, 4.75);
        std::printf ("%s plucked at %.1f Hz (peak %.1f) over %d Hz hum: shown in %.1f %% of its 1.5 s, %.1f %% of 1.25 s after a "
                     "second pluck\n",
                     stringNames[c.string], c.hz, c.firstPeak, c.mains, 100 * first, 100 * again);
        EXPECT_GE (first, 0.9) << stringNames[c.string] << " " << c.hz << ", peak " << c.firstPeak;
        EXPECT_GE (again, 0.9) << stringNames[c.string] << " " << c.hz << ", peak " << c.firstPeak << ", plucked again";
    }
}
