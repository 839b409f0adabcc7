// Which strings the adaptive threshold reports as sounding: decaying plucks at
// several levels over background noise, silent neighbours, noise and hum alone,
// strums, and every frame length the Display Control panel offers.

#include "AnalysisHarness.h"
#include "DetectionRate.h"
#include "tools/test-support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using namespace corvane;

namespace
{
/** One analysis pass: when its frame began and ended (seconds) and what it detected. */
struct PassRecord
{
    double start = 0, end = 0;
    std::array<bool, numStrings> detected {};
    std::array<long double, numStrings> frequency {};
};

struct RunOptions
{
    double rate = 48000;
    int order = 8;
    int humHz = 0; // notch on for 50 or 60
    int windowFrames = 3;
};

std::vector<PassRecord> runAdaptive (const std::vector<float>& signal, const RunOptions& o)
{
    test::AnalysisHarness h (o.rate, o.order);
    h.analysis.signalPath.humFilterOn = o.humHz != 0;
    h.analysis.signalPath.use60HzFilter = o.humHz == 60;
    h.analysis.signalPath.selectHumFilter (o.rate);
    h.analysis.setAdaptiveWindowBuffers (o.windowFrames);
    h.analysis.evaluator.setAdaptive (true);

    std::vector<PassRecord> passes;
    const double frameSeconds = h.analysis.signalPath.getFftSize() / h.analysis.signalPath.getAnalysisRate();
    h.afterPass = [&] (const std::vector<StringState>& states) {
        PassRecord r;
        r.end = (double) h.analysis.signalPath.frameEndInputSample() / o.rate;
        r.start = r.end - frameSeconds;
        for (int s = 0; s < numStrings; ++s)
        {
            r.detected[(size_t) s] = states[(size_t) s].detected;
            r.frequency[(size_t) s] = states[(size_t) s].best.frequency;
        }
        passes.push_back (r);
    };
    h.feed (signal);
    return passes;
}

using test::detectionRate;

/** Strings that the harmonics of a played string fall on (E2's 3rd and 4th on B3
    and E4, A2's 3rd on E4): these may light with it. */
bool harmonicNeighbour (int played, int other)
{
    constexpr int e2 = 0, a2 = 1, b3 = 4, e4 = 5;
    return (played == e2 && (other == b3 || other == e4)) || (played == a2 && other == e4);
}

constexpr int d3 = 2;

// A pluck that decays 30 dB in 3 s, after half a second of background.
constexpr double onset = 0.5, decaySeconds = 3.0, decayPerSecond = 1.1513; // ln (10^1.5) / 3
} // namespace

TEST (AdaptiveDetection, APluckIsFollowedUntilItHasDecayed30dBAndLightsNoOtherString)
{
    const double rate = 48000;
    struct Level
    {
        double peakDbfs, noiseDbfs;
    };
    // Each pluck ends its 30 dB of decay at least 20 dB above the pink noise
    // around its string (Hann-windowed bin of 2.9 Hz).
    const Level levels[] = { { -6, -60 }, { -20, -60 }, { -10, -50 }, { -3, -40 } };

    double worstPlayed = 1.0, worstOther = 0.0, worstHarmonic = 0.0;
    for (const auto& level : levels)
        for (int played = 0; played < numStrings; ++played)
        {
            const double hz = (double) Tuning {}.targetHz (played) + 0.7;
            auto signal = test::pinkNoise (rate, onset + decaySeconds + 1.0, level.noiseDbfs, (unsigned) played + 7);
            auto note = test::pluck (hz, rate, decaySeconds + 1.0, test::fromDbfs (level.peakDbfs), decayPerSecond, 3);
            note.insert (note.begin(), (size_t) (onset * rate), 0.0f);
            test::mixInto (signal, note);

            const auto passes = runAdaptive (signal, {});
            const double playedRate = detectionRate (passes, played, onset, onset + decaySeconds);
            EXPECT_GE (playedRate, 0.9) << stringNames[played] << " at " << level.peakDbfs << " dBFS";
            worstPlayed = std::min (worstPlayed, playedRate);

            for (int other = 0; other < numStrings; ++other)
            {
                if (other == played)
                    continue;
                const double otherRate = detectionRate (passes, other, 0, 1e9);
                if (harmonicNeighbour (played, other))
                {
                    worstHarmonic = std::max (worstHarmonic, otherRate);
                    continue;
                }
                EXPECT_LE (otherRate, 0.05) << stringNames[other] << " lit by " << stringNames[played] << " at " << level.peakDbfs
                                            << " dBFS";
                worstOther = std::max (worstOther, otherRate);
            }

            // While the string stands well above the noise (its first 15 dB of
            // decay), the readings are as accurate as for a clean tone.
            double worstError = 0;
            for (const auto& p : passes)
                if (p.detected[(size_t) played] && p.start >= onset && p.end <= onset + decaySeconds / 2)
                    worstError = std::max (worstError, std::fabs ((double) p.frequency[(size_t) played] - hz));
            EXPECT_LE (worstError, 0.1) << stringNames[played] << " at " << level.peakDbfs << " dBFS";
        }
    std::printf ("plucks: played string detected in >= %.1f %% of its sustain, other strings lit in <= %.1f %% "
                 "(strings under its harmonics: <= %.1f %%)\n",
                 100 * worstPlayed, 100 * worstOther, 100 * worstHarmonic);
}

TEST (AdaptiveDetection, BackgroundSoundAloneLightsNoString)
{
    struct Case
    {
        const char* name;
        double rate;
        int humHz;
        std::vector<float> signal;
    };
    const double seconds = 60;
    std::vector<Case> cases;
    for (double dbfs : { -60.0, -50.0, -40.0 })
    {
        cases.push_back ({ "white", 44100, 0, test::whiteNoise (44100, seconds, dbfs, 3) });
        cases.push_back ({ "pink", 48000, 0, test::pinkNoise (48000, seconds, dbfs, 4) });
    }
    for (int mains : { 50, 60 })
    {
        auto signal = test::pinkNoise (48000, seconds, -60, 5);
        test::mixInto (signal, test::hum (mains, 48000, seconds, -30));
        cases.push_back ({ mains == 50 ? "hum 50 Hz, notch on" : "hum 60 Hz, notch on", 48000, mains, std::move (signal) });
    }

    double worst = 0;
    for (const auto& c : cases)
    {
        const auto passes = runAdaptive (c.signal, { c.rate, 8, c.humHz, 3 });
        ASSERT_GT (passes.size(), 100u);
        for (int s = 0; s < numStrings; ++s)
        {
            const double lit = detectionRate (passes, s, 0, 1e9);
            EXPECT_LE (lit, 0.01) << c.name << ": " << stringNames[s];
            worst = std::max (worst, lit);
        }
    }
    std::printf ("background alone: a string lit in <= %.2f %% of passes\n", 100 * worst);
}

TEST (AdaptiveDetection, EveryStringOfAStrumIsDetectedAndReadAccurately)
{
    const double rate = 44100;
    const double offsets[numStrings] = { 0.83, -2.14, 1.27, -0.42, 3.18, -1.66 };
    const double strumStart = 0.5, strumSeconds = 3.0;

    auto signal = test::pinkNoise (rate, strumStart + strumSeconds, -60, 9);
    for (int s = 0; s < numStrings; ++s)
    {
        // A downstroke: each string 20 ms after the one above it.
        const double start = strumStart + 0.02 * s;
        auto note = test::pluck ((double) Tuning {}.targetHz (s) + offsets[s], rate, strumStart + strumSeconds - start, 0.12, 0.8, 1);
        note.insert (note.begin(), (size_t) (start * rate), 0.0f);
        note.resize (signal.size());
        test::mixInto (signal, note);
    }

    const auto passes = runAdaptive (signal, { rate, 8, 0, 3 });
    for (int s = 0; s < numStrings; ++s)
    {
        EXPECT_GE (detectionRate (passes, s, strumStart + 0.1, strumStart + strumSeconds), 0.9) << stringNames[s];
        EXPECT_LE (detectionRate (passes, s, 0, strumStart), 0.0) << stringNames[s] << " before the strum";
        for (const auto& p : passes)
        {
            if (p.detected[(size_t) s] && p.start >= strumStart + 0.1)
            {
                ASSERT_NEAR ((double) p.frequency[(size_t) s], (double) Tuning {}.targetHz (s) + offsets[s], 0.1) << stringNames[s];
            }
        }
    }
}

TEST (AdaptiveDetection, AStrumOfStringsRichInOvertonesLightsEveryString)
{
    // Like a real strum, each string carries strong overtones: E2's 2nd lies just
    // above D3's range, its 3rd next to B3, A2's 3rd next to E4. They leak into
    // the ends of those strings' ranges, which must not hide the strings.
    const double rate = 48000;
    const double offsets[numStrings] = { -0.7, -1.4, 0.0, 0.6, 1.3, 0.4 };
    const double strumStart = 0.5, strumSeconds = 4.0;
    auto signal = test::pinkNoise (rate, strumStart + strumSeconds, -60, 11);
    for (int s = 0; s < numStrings; ++s)
    {
        const double start = strumStart + 0.025 * s;
        const double hz = (double) Tuning {}.targetHz (s) + offsets[s];
        std::vector<float> note ((size_t) ((strumStart + strumSeconds - start) * rate));
        for (size_t i = 0; i < note.size(); ++i)
        {
            const double t = (double) i / rate;
            double v = 0;
            for (int h = 1; h <= 4; ++h)
                v += std::sin (2.0 * M_PI * hz * h * t) / std::sqrt ((double) h);
            note[i] = (float) (0.05 * std::exp (-0.6 * t) * v);
        }
        note.insert (note.begin(), (size_t) (start * rate), 0.0f);
        note.resize (signal.size());
        test::mixInto (signal, note);
    }

    const auto passes = runAdaptive (signal, { rate, 8, 0, 3 });
    for (int s = 0; s < numStrings; ++s)
        EXPECT_GE (detectionRate (passes, s, strumStart + 0.2, strumStart + strumSeconds), 0.9) << stringNames[s];
}

TEST (AdaptiveDetection, AtEveryFrameLengthNoiseStaysDarkAndLongEnoughFramesFindTheString)
{
    // Frames of 128 samples or more tell a tone from its surroundings; shorter ones
    // (orders 5 and 6) spread even a clean tone over the whole grid, so there the
    // rule reports nothing rather than guesses.
    for (double rate : { 8000.0, 16000.0, 44100.0, 48000.0, 88200.0, 96000.0 })
        for (int order = 5; order <= 12; ++order)
        {
            const double seconds = std::max (6.0, 12.0 * std::ldexp (1.0, order) / 750.0);

            auto noise = test::pinkNoise (rate, seconds, -40, (unsigned) order);
            const auto quiet = runAdaptive (noise, { rate, order, 0, 3 });
            for (int s = 0; s < numStrings; ++s)
                EXPECT_LE (detectionRate (quiet, s, 0, 1e9), 0.01) << rate << " Hz, order " << order << ", " << stringNames[s];

            const int played = d3;
            auto tone = test::sine ((double) Tuning {}.targetHz (played) + 1.3, rate, seconds, 0.1);
            test::mixInto (tone, noise);
            const auto toned = runAdaptive (tone, { rate, order, 0, 3 });
            const double found = detectionRate (toned, played, 0.0, 1e9);
            if (order >= 7)
                EXPECT_GE (found, 0.9) << rate << " Hz, order " << order;
            else
                EXPECT_LE (found, 0.05) << rate << " Hz, order " << order;
            for (int s = 0; s < numStrings; ++s)
            {
                if (s != played)
                {
                    EXPECT_LE (detectionRate (toned, s, 0, 1e9), 0.05) << rate << " Hz, order " << order << ", " << stringNames[s];
                }
            }
        }
}

TEST (AdaptiveDetection, SilenceLightsNothing)
{
    const auto passes = runAdaptive (std::vector<float> (48000 * 3, 0.0f), {});
    ASSERT_GT (passes.size(), 5u);
    for (int s = 0; s < numStrings; ++s)
        EXPECT_EQ (detectionRate (passes, s, 0, 1e9), 0.0) << stringNames[s];
}
