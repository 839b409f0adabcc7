// The reference tones: levels, transitions between sets of tones, mutes, "All off"
// and a change of the device rate, each heard through the callback's two steps.

#include "ToneRig.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;

// Compares the synth's output with sines computed from a tone's frequency, the rate and the number
// of samples it has played. The tones switched on share a level of 0.4 equally at the default
// gain, so one gets 0.4 and two get 0.2 each. A change of the set or of a mute prepares a
// transition of `rig.block` samples if it alters what is heard; playing a block consumes it, and
// the steady tones follow. Sample counts in the expected sines therefore depend on the order of
// the play calls, and time spent silent under a mute does not count.
TEST (ToneOscillators, IncrementsAt44100HzAndFirstSampleAtPhaseZero)
{
    // Standard tuning at 440 Hz: 82.41, 110, 146.83, 196.00, 246.94 and 329.63 Hz.
    const float expected[numStrings] = { 0.011740993f, 0.015672345f, 0.020920070f, 0.027924944f, 0.035183225f, 0.046963971f };
    ToneRig rig;
    for (int s = 0; s < numStrings; ++s)
    {
        SCOPED_TRACE (stringNames[s]);
        // The increment is in radians a sample, 2π × frequency / rate: for A2, 6.2831853 × 110 /
        // 44100 = 0.015672345.
        const auto oscillator = rig.synth.getOscillator (s);
        EXPECT_EQ (oscillator.frequency, (float) Tuning {}.targetHz (s));
        // The listed values are rounded to nine decimals; one float step off is
        // at least 9e-10 here.
        EXPECT_NEAR (oscillator.phaseIncrement, expected[s], 5.01e-10);
        // One step before zero: the phase is advanced before the sine is taken, so the first
        // sample played falls on phase 0. After a block, the stored phase is that of the last
        // sample played.
        EXPECT_EQ (oscillator.phase, -oscillator.phaseIncrement);
    }
}

TEST (ToneSynth, E2AloneSwellsFromZeroToItsLevelAndContinuesWithoutAJump)
{
    ToneRig rig;
    rig.synth.setStringTones (tonesOn ({ E2 }));
    EXPECT_TRUE (rig.synth.isTransitionPending());
    EXPECT_TRUE (rig.synth.areTonesPlaying());
    // The level is set as soon as the tone is switched on; only the ramp in the transition makes
    // it swell.
    EXPECT_EQ (rig.synth.toneAmplitude.load(), 0.4f);

    const auto transition = rig.play (rig.block);
    EXPECT_FALSE (rig.synth.isTransitionPending());
    EXPECT_EQ (transition.front(), 0.0f);
    // At its last sample the ramp is exactly 1: the tone is at 0.4 × sin there.
    const float lastSine = std::sin (rig.synth.getOscillator (E2).phase);
    // An exact comparison has to repeat the precision too: the float sine and the float 0.4 are
    // widened, multiplied in double and rounded once. A double 0.4 could round to another float.
    EXPECT_EQ (transition.back(), (float) ((double) lastSine * (double) 0.4f));
    EXPECT_LT (maxDeviation (transition, [&] (int k) { return 0.4 * rampAt (k, rig.block) * toneSine (E2, rig.rate, k); }), toneTolerance);

    const auto steady = rig.play (3 * rig.block);
    // The count goes on at `rig.block`. A phase that restarted, or that skipped or repeated a
    // sample at the seam, would show here.
    EXPECT_LT (maxDeviation (steady, [&] (int k) { return 0.4 * toneSine (E2, rig.rate, rig.block + k); }), toneTolerance);
}

namespace
{
struct Level
{
    // The index of the string, 0 for E2 up to 5 for E4.
    int string;
    double from, to; // amplitude at the transition's first and last sample
};

// One change of the set of tones, with the levels every tone involved should have at both ends of
// the transition.
struct ChangeCase
{
    const char* name;
    // These lists refer to arrays that live as long as the `cases` array initialised with them, so
    // a copy of a case must not outlive it.
    std::initializer_list<int> before, after;
    // Must name each tone of either set, as the expected mix is the sum over this list alone.
    std::vector<Level> levels;
};
} // namespace

TEST (ToneSynth, ATransitionMovesEveryToneToItsNewShareAndTheMixNeverPeaksHigher)
{
    // In each row the starting levels add up to 0.4, and so do the final ones unless all tones
    // stop. All tones follow one ramp, so the sum holds in between as well: half-way from three
    // tones to two it is 0.0667 + 0.1667 + 0.1 + 0.0667 = 0.4. That is why the mix cannot peak
    // higher during a change.
    const ChangeCase cases[] = {
        { "A2 joins E2", { E2 }, { E2, A2 }, { { E2, 0.4, 0.2 }, { A2, 0.0, 0.2 } } },
        { "A2 of two stops", { E2, A2 }, { E2 }, { { E2, 0.2, 0.4 }, { A2, 0.2, 0.0 } } },
        { "E2 hands over to B3", { E2 }, { B3 }, { { E2, 0.4, 0.0 }, { B3, 0.0, 0.4 } } },
        { "three become two",
          { E2, D3, E4 },
          { D3, G3 },
          { { E2, 0.4 / 3, 0.0 }, { D3, 0.4 / 3, 0.2 }, { G3, 0.0, 0.2 }, { E4, 0.4 / 3, 0.0 } } },
        { "the last two stop", { E2, A2 }, {}, { { E2, 0.2, 0.0 }, { A2, 0.2, 0.0 } } },
    };
    constexpr int lead = 700; // samples played before the change: a transition and a bit

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ToneRig rig;
        rig.synth.setStringTones (tonesOn (c.before));
        rig.play (lead, rig.block);
        rig.synth.setStringTones (tonesOn (c.after));
        ASSERT_TRUE (rig.synth.isTransitionPending());

        // Index of a tone's sample n samples after the change, counted from its start.
        const auto age = [&] (int string, int n) {
            // A tone in both sets plays on, a new one starts at phase 0: when A2 joins E2, five
            // samples after the change E2 is at sample 705 and A2 at sample 5.
            const bool wasOn = std::find (c.before.begin(), c.before.end(), string) != c.before.end();
            return (long) n + (wasOn ? lead : 0);
        };
        // Played in callbacks of 100, so the transition is also spread over several mixing calls.
        const auto transition = rig.play (rig.block, 100);
        EXPECT_LT (maxDeviation (transition,
                                 [&] (int k) {
                                     double y = 0.0;
                                     for (const auto& l : c.levels)
                                         y += (l.from + (l.to - l.from) * rampAt (k, rig.block)) *
                                             toneSine (l.string, rig.rate, age (l.string, k));
                                     return y;
                                 }),
                   toneTolerance);

        const auto steady = rig.play (2 * rig.block, 300);
        EXPECT_LT (maxDeviation (steady,
                                 [&] (int k) {
                                     double y = 0.0;
                                     for (const auto& l : c.levels)
                                         y += l.to * toneSine (l.string, rig.rate, age (l.string, rig.block + k));
                                     return y;
                                 }),
                   toneTolerance);
        // Half a second more, for the peaks of the mix: single-precision phases
        // drift too far from exact sines over that long for the check above.
        const auto later = rig.play ((int) rig.rate / 2, 300);
        // The small allowance covers rounding to single precision; 0.4 as a float is already about
        // 6e-9 too large.
        EXPECT_LE (std::max ({ peak (transition), peak (steady), peak (later) }), 0.4 + 1e-6);
        EXPECT_EQ (rig.synth.getToneStates(), tonesOn (c.after));
        EXPECT_EQ (rig.synth.areTonesPlaying(), c.after.size() > 0);
    }
}

namespace
{
// The two mutes are separate switches but must treat the tones alike, so the tests below run for
// each of them.
enum class Mute
{
    strings,
    output
};

void setMute (ToneSynth& synth, Mute which, bool on)
{
    if (which == Mute::strings)
        synth.setMuteStrings (on);
    else
        synth.setMuteOutput (on);
}

const char* name (Mute m)
{
    return m == Mute::strings ? "strings muted" : "output muted";
}
} // namespace

TEST (ToneSynth, WhileMutedChangesPrepareNoTransitionAndAddNothing)
{
    for (Mute which : { Mute::strings, Mute::output })
    {
        SCOPED_TRACE (name (which));
        ToneRig rig;
        setMute (rig.synth, which, true);

        rig.synth.setStringTones (tonesOn ({ E2, A2 }));
        EXPECT_FALSE (rig.synth.isTransitionPending());
        // Playing means switched on here, not audible: the set and its level follow changes under
        // a mute, and only the transition is left out.
        EXPECT_TRUE (rig.synth.areTonesPlaying());
        EXPECT_EQ (rig.synth.toneAmplitude.load(), 0.2f);
        EXPECT_EQ (peak (rig.play (rig.block)), 0.0);

        rig.synth.setStringTones ({});
        EXPECT_FALSE (rig.synth.isTransitionPending());
        EXPECT_FALSE (rig.synth.areTonesPlaying());
        EXPECT_EQ (rig.synth.getToneStates(), tonesOn ({}));
    }
}

TEST (ToneSynth, UnmutingFadesInTheTonesSwitchedOnAtTheLevelOfThatMoment)
{
    for (Mute which : { Mute::strings, Mute::output })
    {
        SCOPED_TRACE (name (which));
        ToneRig rig;
        setMute (rig.synth, which, true);
        rig.synth.setStringTones (tonesOn ({ E2, A2 }));
        // Replaces A2 while nothing is heard, so unmuting must fade in the latest set and bring
        // back no trace of A2.
        rig.synth.setStringTones (tonesOn ({ E2, D3 }));
        rig.play (2 * rig.block);
        // A level change while muted, as the panel applies it on unmuting.
        rig.synth.stringGain = 1.0f;
        // Carries the new gain into the level: for two tones it rises from 0.2 to 0.4, so a
        // fade-in at the level from before the change would be half as loud as expected.
        rig.synth.recomputeToneAmplitude();
        ASSERT_EQ (rig.synth.toneAmplitude.load(), 0.4f);

        setMute (rig.synth, which, false);
        ASSERT_TRUE (rig.synth.isTransitionPending());
        // Nothing played while muted, so both tones begin at phase 0.
        const auto both = [&] (int k) { return toneSine (E2, rig.rate, k) + toneSine (D3, rig.rate, k); };
        const auto transition = rig.play (rig.block);
        EXPECT_LT (maxDeviation (transition, [&] (int k) { return 0.4 * rampAt (k, rig.block) * both (k); }), toneTolerance);
        const auto steady = rig.play (rig.block);
        EXPECT_LT (maxDeviation (steady, [&] (int k) { return 0.4 * both (rig.block + k); }), toneTolerance);
    }
}

TEST (ToneSynth, MutingFadesOutHoldsThePhaseAndUnmutingSwellsBackFromIt)
{
    for (Mute which : { Mute::strings, Mute::output })
    {
        SCOPED_TRACE (name (which));
        ToneRig rig;
        rig.synth.setStringTones (tonesOn ({ E2 }));
        rig.play (rig.block);

        setMute (rig.synth, which, true);
        ASSERT_TRUE (rig.synth.isTransitionPending());
        const auto fadeOut = rig.play (rig.block);
        // The fade-out uses the same ramp turned round, with weight 1 at its first sample and 0 at
        // its last, while the phase runs on from the first block.
        EXPECT_LT (maxDeviation (fadeOut,
                                 [&] (int k) { return 0.4 * (1.0 - rampAt (k, rig.block)) * toneSine (E2, rig.rate, rig.block + k); }),
                   toneTolerance);
        EXPECT_EQ (peak (rig.play (3 * rig.block)), 0.0);

        // Muting again would fade out a second time, audibly, as transitions are
        // not silenced by the output mute.
        setMute (rig.synth, which, true);
        EXPECT_FALSE (rig.synth.isTransitionPending());

        setMute (rig.synth, which, false);
        ASSERT_TRUE (rig.synth.isTransitionPending());
        const auto fadeIn = rig.play (rig.block);
        // The phase is at two blocks, one for the swell and one for the fade-out. The three silent
        // blocks in between did not advance it.
        EXPECT_LT (maxDeviation (fadeIn, [&] (int k) { return 0.4 * rampAt (k, rig.block) * toneSine (E2, rig.rate, 2 * rig.block + k); }),
                   toneTolerance);
        EXPECT_EQ (rig.synth.getToneStates(), tonesOn ({ E2 }));
    }
}

TEST (ToneSynth, TogglingOneMuteWhileTheOtherHoldsTheTonesSilentPlaysNothing)
{
    const struct
    {
        Mute held, toggled;
    } cases[] = { { Mute::strings, Mute::output }, { Mute::output, Mute::strings } };
    // Both orders are tried, as either mute alone must keep the tones silent whatever the other
    // does.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (name (c.held)) + ", then the other mute toggled");
        ToneRig rig;
        rig.synth.setStringTones (tonesOn ({ E2, A2 }));
        rig.play (rig.block);
        setMute (rig.synth, c.held, true);
        rig.play (rig.block); // the fade-out the player heard
        ASSERT_EQ (peak (rig.play (rig.block)), 0.0);

        // The tones are already silent: neither muting nor unmuting the other
        // mute may render a fade of them.
        for (bool on : { true, false, true, false })
        {
            // The second round of muting and unmuting shows that the first left nothing behind
            // that would let a later toggle through.
            setMute (rig.synth, c.toggled, on);
            EXPECT_FALSE (rig.synth.isTransitionPending()) << (on ? "muted" : "unmuted");
            EXPECT_EQ (peak (rig.play (2 * rig.block)), 0.0) << (on ? "muted" : "unmuted");
        }
        EXPECT_TRUE (rig.synth.areTonesPlaying());

        // Lifting the held mute brings them back, faded in.
        setMute (rig.synth, c.held, false);
        EXPECT_TRUE (rig.synth.isTransitionPending());
        // The second of the two blocks is at full level, where the mix of two tones at 0.2 passes
        // 0.1 easily.
        EXPECT_GT (peak (rig.play (2 * rig.block)), 0.1);
    }
}

TEST (ToneSynth, FadeAllTonesLeavesTheSetAndTheLevelAlone)
{
    ToneRig rig;
    rig.synth.setStringTones (tonesOn ({ E2, A2 }));
    rig.play (rig.block);
    // Passing true fades the tones out. Unlike switching them off, this changes only what is
    // heard, so the checks below still find both tones on at 0.2.
    rig.synth.fadeAllTones (true);
    const auto fadeOut = rig.play (rig.block);
    EXPECT_LT (maxDeviation (fadeOut,
                             [&] (int k) {
                                 return 0.2 * (1.0 - rampAt (k, rig.block)) *
                                     (toneSine (E2, rig.rate, rig.block + k) + toneSine (A2, rig.rate, rig.block + k));
                             }),
               toneTolerance);
    EXPECT_TRUE (rig.synth.areTonesPlaying());
    EXPECT_EQ (rig.synth.toneAmplitude.load(), 0.2f);
    EXPECT_EQ (rig.synth.getToneStates(), tonesOn ({ E2, A2 }));
}

TEST (ToneSynth, AllOffFadesOutWhenAudibleAndLeavesEverythingOff)
{
    for (bool stringsMuted : { false, true })
    {
        SCOPED_TRACE (stringsMuted ? "strings muted" : "audible");
        ToneRig rig;
        rig.synth.setStringTones (tonesOn ({ E2, A2 }));
        rig.play (rig.block);
        rig.synth.setMuteStrings (stringsMuted);
        // Lets the mute's own fade-out finish in the muted case; in the audible one it is simply a
        // steady block, so the phase stands at two blocks afterwards.
        rig.play (rig.block);

        rig.synth.allTonesOff();
        // Muted tones are already silent, so a fade-out prepared now would make them heard once
        // more.
        EXPECT_EQ (rig.synth.isTransitionPending(), ! stringsMuted);
        EXPECT_FALSE (rig.synth.areTonesPlaying());
        // With no tone on there is nothing to share the level among, and it must be 0.
        EXPECT_EQ (rig.synth.toneAmplitude.load(), 0.0f);
        EXPECT_EQ (rig.synth.getToneStates(), tonesOn ({}));

        const auto fade = rig.play (rig.block);
        if (! stringsMuted)
        {
            EXPECT_LT (maxDeviation (fade,
                                     [&] (int k) {
                                         // One block of transition and one of steady tones came
                                         // before the fade.
                                         const long n = 2 * rig.block + k;
                                         return 0.2 * (1.0 - rampAt (k, rig.block)) *
                                             (toneSine (E2, rig.rate, n) + toneSine (A2, rig.rate, n));
                                     }),
                       toneTolerance);
        }
        EXPECT_EQ (peak (rig.play (rig.block)), 0.0);

        // The next tone starts afresh, alone at the full level.
        rig.synth.setMuteStrings (false);
        rig.synth.setStringTones (tonesOn ({ A2 }));
        const auto next = rig.play (rig.block);
        // A2 was on before, yet its sine starts at sample 0 and its level is 0.4, not 0.2:
        // switching everything off discards the old phase and the old share.
        EXPECT_LT (maxDeviation (next, [&] (int k) { return 0.4 * rampAt (k, rig.block) * toneSine (A2, rig.rate, k); }), toneTolerance);
    }
}

TEST (ToneSynth, ANewRateEndsEveryToneAtOnceAndTheNextStartsAtPhaseZero)
{
    for (bool viaNewRate : { true, false })
    {
        SCOPED_TRACE (viaNewRate ? "buildToneOscillators" : "stopAllTonesAtOnce");
        ToneRig rig;
        rig.synth.setStringTones (tonesOn ({ E2, G3 }));
        // Past the first transition, so the second change below starts from steady tones.
        rig.play (rig.block + 100);
        rig.synth.setStringTones (tonesOn ({ E2, G3, E4 })); // a transition still pending

        const double newRate = 48000.0;
        if (viaNewRate)
            EXPECT_TRUE (rig.synth.buildToneOscillators (newRate));
        else
            rig.synth.stopAllTonesAtOnce();
        EXPECT_FALSE (rig.synth.areTonesPlaying());
        EXPECT_FALSE (rig.synth.isTransitionPending());
        EXPECT_EQ (rig.synth.getToneStates(), tonesOn ({}));
        EXPECT_EQ (rig.synth.getNumActiveTones(), 0);
        // Silent from the first sample on: both the pending transition and the steady tones are
        // dropped without a fade, unlike after `allTonesOff`.
        EXPECT_EQ (peak (rig.play (rig.block)), 0.0);
        if (! viaNewRate)
            continue;

        rig.rate = newRate;
        // At 48000 Hz the increments shrink by 44100 / 48000: A2's goes from 0.015672 to 0.014399.
        // The frequency is rounded to float first because the oscillator stores it as one.
        for (int s = 0; s < numStrings; ++s)
            EXPECT_NEAR (rig.synth.getOscillator (s).phaseIncrement, 6.283185307179586 * (double) (float) Tuning {}.targetHz (s) / newRate,
                         1e-8);
        rig.synth.setStringTones (tonesOn ({ E2 }));
        const auto transition = rig.play (rig.block);
        EXPECT_EQ (transition.front(), 0.0f);
        // E2 had been playing for more than a block at the old rate, and none of that phase may
        // carry over.
        EXPECT_LT (maxDeviation (transition, [&] (int k) { return 0.4 * rampAt (k, rig.block) * toneSine (E2, newRate, k); }),
                   toneTolerance);

        // The same rate again changes nothing: the tone plays on.
        EXPECT_FALSE (rig.synth.buildToneOscillators (newRate));
        EXPECT_TRUE (rig.synth.areTonesPlaying());
        const auto steady = rig.play (rig.block);
        // Starting at `rig.block` shows that the repeated call left the phase alone as well as the
        // set.
        EXPECT_LT (maxDeviation (steady, [&] (int k) { return 0.4 * toneSine (E2, newRate, rig.block + k); }), toneTolerance);
    }
}
