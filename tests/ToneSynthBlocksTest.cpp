// The tones as the audio thread meets them: callbacks shorter or longer than the
// transition block, device blocks too short for a ramp, a lock held by the message
// thread, a transition replaced half-way, and no allocation on the audio side.

#include "AllocationCounter.h"
#include "ToneRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <random>
#include <thread>

using namespace corvane;
using namespace corvane::test;

// Plays the synth's tones through callbacks of awkward sizes and timing, and checks that the
// stream does not depend on them. A change made on the synth prepares a transition, which the
// mixing calls consume sample by sample before the steady tones go on from the same phases. Where
// two rigs must do the same arithmetic, their streams are compared for exact equality; against
// ideal sines a tolerance is allowed. The last two tests watch the audio side itself, for
// allocations and for changes that arrive from another thread while it mixes.
TEST (ToneCallbacks, AnyCallbackSizeHearsTheSameStreamAndWritesOnlyItsOwnBlock)
{
    constexpr int total = 3000;
    // Far above the 0.4 the tones can reach, so a guard sample that was cleared or overwritten
    // with a tone cannot pass for an untouched one.
    constexpr float untouched = 1234.5f;
    constexpr int guardLength = 64;

    ToneRig reference;
    reference.synth.setStringTones (tonesOn ({ E2, G3 }));
    const auto expected = reference.play (total, reference.block);

    for (int callback : { 1, 37, 256, 511, 512, 513, 1000, 2048 })
    {
        SCOPED_TRACE (callback);
        ToneRig rig;
        rig.synth.setStringTones (tonesOn ({ E2, G3 }));

        std::vector<float> heard;
        for (int start = 0; start < total; start += callback)
        {
            // The last callback is cut to what is left: 2048 is followed by 952, and 81 callbacks
            // of 37 by one of 3. The joined stream must have exactly `total` samples, as the
            // vector comparison below also compares lengths.
            const int n = std::min (callback, total - start);
            std::vector<float> buffer ((size_t) (n + guardLength), untouched);
            std::fill (buffer.begin(), buffer.begin() + n, 0.0f);
            rig.mix (buffer.data(), n);

            for (int i = n; i < n + guardLength; ++i)
                ASSERT_EQ (buffer[(size_t) i], untouched) << "written past the callback's block at " << start + i;
            // Pending until the whole transition block has been added.
            ASSERT_EQ (rig.synth.isTransitionPending(), start + n < rig.block) << "after sample " << start + n;
            heard.insert (heard.end(), buffer.begin(), buffer.begin() + n);
        }
        EXPECT_EQ (heard, expected);
    }
}

TEST (ToneCallbacks, DeviceBlocksOfOneOrNoSampleSwitchTonesAtOnce)
{
    for (int deviceBlock : { 0, 1 })
    {
        SCOPED_TRACE (deviceBlock);
        ToneRig rig (ToneRig::defaultRate, deviceBlock);
        // The ramp of a single sample holds its end value 1, not its start value 0.
        EXPECT_EQ (rig.synth.getFadeRamp(), deviceBlock == 1 ? std::vector<double> { 1.0 } : std::vector<double> {});

        rig.synth.setStringTones (tonesOn ({ E2 }));
        EXPECT_EQ (rig.synth.getTransitionLength(), deviceBlock);
        const auto on = rig.play (64);
        EXPECT_FALSE (rig.synth.isTransitionPending());
        // No ramp factor here: the tone has its full level from sample 0.
        EXPECT_LT (maxDeviation (on, [&] (int k) { return 0.4 * toneSine (E2, rig.rate, k); }), toneTolerance);

        rig.synth.setStringTones ({});
        // Exactly silent from the first sample: with one sample of ramp the old tone's weight is 1
        // - 1 = 0, and with none there is no transition to hear.
        EXPECT_EQ (peak (rig.play (64)), 0.0);
    }
}

TEST (ToneCallbacks, ANewBlockSizeTakesEffectFromTheNextTransition)
{
    ToneRig rig;
    rig.synth.setStringTones (tonesOn ({ E2 }));
    // Called after the transition was made but before any of it is heard, the moment at which a
    // new ramp could cut it short.
    rig.synth.buildFadeRamp (256);
    // The transition already made keeps its length.
    rig.play (300);
    EXPECT_TRUE (rig.synth.isTransitionPending());
    rig.play (rig.block - 300);
    EXPECT_FALSE (rig.synth.isTransitionPending());

    rig.synth.setStringTones (tonesOn ({ E2, A2 }));
    EXPECT_EQ (rig.synth.getTransitionLength(), 256);
    EXPECT_EQ (rig.synth.getFadeRamp().size(), 256u);
    rig.play (256);
    EXPECT_FALSE (rig.synth.isTransitionPending());
    EXPECT_TRUE (rig.synth.areTonesPlaying());
}

TEST (ToneCallbacks, ABlockThatFindsTheLockHeldGetsNoTonesAndLosesNothing)
{
    constexpr int total = 2000, callback = 100;
    ToneRig reference;
    reference.synth.setStringTones (tonesOn ({ E2, A2 }));
    const auto expected = reference.play (total, callback);

    // Both positions are multiples of the callback size, so the stream is interrupted between two
    // callbacks and the reference's division into blocks of 100 still applies.
    for (int heldAt : { 100, 700 }) // inside the transition, in the steady tones
    {
        SCOPED_TRACE (heldAt);
        ToneRig rig;
        rig.synth.setStringTones (tonesOn ({ E2, A2 }));
        auto heard = rig.play (heldAt, callback);

        // `locked` tells this thread that the lock is really taken, and `release` keeps it taken
        // until the checks are done. Without the first wait the mix could run before the other
        // thread gets the lock, and find it free.
        std::promise<void> locked, release;
        std::thread messageThread ([&, released = release.get_future()] {
            const std::lock_guard<std::mutex> guard (rig.synth.toneLock);
            locked.set_value();
            released.wait();
        });
        locked.get_future().wait();
        std::vector<float> skipped (256, 0.0f);
        // This must return without waiting for the lock: the thread holding it is released only
        // further down, so a blocking call would hang the test.
        rig.synth.mixTones (skipped.data(), 256);
        EXPECT_EQ (peak (skipped), 0.0);
        EXPECT_EQ (rig.synth.isTransitionPending(), heldAt < rig.block);
        release.set_value();
        messageThread.join();

        // Playing resumes at sample `heldAt`, not at `heldAt` + 256. The joined stream equals the
        // reference only if the skipped block moved neither the phases nor the place in the
        // transition.
        const auto rest = rig.play (total - heldAt, callback);
        heard.insert (heard.end(), rest.begin(), rest.end());
        EXPECT_EQ (heard, expected);
    }
}

TEST (ToneCallbacks, AChangeReplacingAPartlyHeardTransitionGoesOnFromWhatWasHeard)
{
    // Replaced before any of it was heard, early on, and close to its end.
    for (int heard : { 0, 100, 511 })
    {
        SCOPED_TRACE (heard);
        // Faded out twice, the second fade coming after `heard` samples of the
        // first, against one fade after `heard` samples of steady tones: the same
        // phases are due in both.
        ToneRig replaced, direct;
        // Both rigs first reach the same steady tones, so only the replaced fade tells them apart.
        for (auto* rig : { &replaced, &direct })
        {
            rig->synth.setStringTones (tonesOn ({ E2, A2 }));
            rig->play (rig->block);
        }
        replaced.synth.fadeAllTones (true);
        replaced.play (heard);
        replaced.synth.fadeAllTones (true);
        direct.play (heard);
        direct.synth.fadeAllTones (true);

        // Equal streams require that the replaced fade moved the phases on by the `heard` samples
        // only. Had it counted as a whole block, the second fade would start at other phases than
        // the direct one.
        EXPECT_EQ (replaced.play (replaced.block, 64), direct.play (direct.block, 64));
    }
}

TEST (ToneCallbacks, WithoutAnOutputChannelATransitionIsDropped)
{
    ToneRig rig;
    rig.synth.setStringTones (tonesOn ({ E2 }));
    rig.synth.mixTones (nullptr, 64);
    EXPECT_FALSE (rig.synth.isTransitionPending());
    rig.synth.mixTones (nullptr, 64);

    const auto after = rig.play (rig.block);
    // The expected phase starts at one block. The dropped transition therefore counts as played in
    // full, although the call asked for 64 samples only, while the second call, in the steady
    // tones, moves nothing: otherwise the sines would start at `rig.block` + 64.
    EXPECT_LT (maxDeviation (after, [&] (int k) { return 0.4 * toneSine (E2, rig.rate, rig.block + k); }), toneTolerance);
}

namespace
{
void* volatile escaped = nullptr;
}

TEST (ToneCallbacks, TheAudioStepsAllocateNothing)
{
    // The counter must see an allocation for its silence to mean anything.
    ASSERT_GT (countAllocations ([] {
                   // Storing the pointer in a volatile variable gives the allocation a visible
                   // effect, so the compiler may not remove the unused vector and leave the
                   // counter at 0.
                   std::vector<float> v (1000);
                   escaped = v.data();
               }),
               0);

    ToneRig rig;
    // Allocated before any counting, and longer than the largest callback, 2048.
    std::vector<float> out (4096, 0.0f);
    const auto callbacks = [&] {
        // The first two callbacks end inside a transition, at sample 137, the third runs across
        // its end into the steady tones, and the others stay in them.
        for (int n : { 100, 37, 700, 2048, 1, 512 })
            rig.mix (out.data(), n);
    };
    // The order matters, as each change starts from the state the one before it left. "steady"
    // changes nothing, so its callbacks run without a transition.
    const std::pair<const char*, std::function<void()>> changes[] = {
        { "E2 on", [&] { rig.synth.setStringTones (tonesOn ({ E2 })); } },
        { "steady", [] {} },
        { "three on",
          [&] {
              rig.synth.setStringTones (tonesOn ({ E2, D3, B3 }));
          } },
        { "strings muted", [&] { rig.synth.setMuteStrings (true); } },
        { "strings unmuted", [&] { rig.synth.setMuteStrings (false); } },
        { "output muted", [&] { rig.synth.setMuteOutput (true); } },
        { "output unmuted", [&] { rig.synth.setMuteOutput (false); } },
        { "all off", [&] { rig.synth.allTonesOff(); } },
    };
    for (const auto& [name, change] : changes)
    {
        SCOPED_TRACE (name);
        // Made outside the count: the message thread may allocate while it prepares a transition,
        // the callbacks may not.
        change();
        EXPECT_EQ (countAllocations (callbacks), 0);
    }
}

TEST (ToneCallbacks, ChangesFromTheMessageThreadNeverTearTheMix)
{
    ToneRig rig;
    std::atomic<bool> done { false };
    std::atomic<long> callbacks { 0 };
    // This and `allFinite` need no atomics: only the audio thread touches them until it is joined,
    // and the join makes its last writes visible here.
    double loudest = 0.0;
    bool allFinite = true;

    std::thread audioThread ([&] {
        std::minstd_rand sizes (7);
        std::vector<float> out (1024);
        while (! done.load())
        {
            // 1 to 1024 samples. The fixed seeds repeat the same sizes and the same changes in
            // every run; only the way the threads interleave differs.
            const int n = 1 + (int) (sizes() % out.size());
            std::fill (out.begin(), out.begin() + n, 0.0f);
            rig.mix (out.data(), n);
            for (int i = 0; i < n; ++i)
            {
                allFinite = allFinite && std::isfinite (out[(size_t) i]);
                loudest = std::max (loudest, (double) std::abs (out[(size_t) i]));
            }
            ++callbacks;
        }
    });

    std::minstd_rand choices (3);
    for (int i = 0; i < 400; ++i)
    {
        // Values 3 to 5 go to the default case, so about half of the changes choose a new set of
        // tones.
        switch (choices() % 6)
        {
            case 0: rig.synth.setMuteStrings (choices() % 2 == 0); break;
            case 1: rig.synth.setMuteOutput (choices() % 4 == 0); break;
            case 2: rig.synth.allTonesOff(); break;
            default:
            {
                ToneSynth::ToneStates states {};
                // Bit s of the number switches string s, so any set can come up, the empty one
                // included.
                const auto bits = choices();
                for (int s = 0; s < numStrings; ++s)
                    states[(size_t) s] = (bits >> s) & 1u;
                rig.synth.setStringTones (states);
            }
        }
        // Let the audio side run a couple of blocks between changes.
        const long seen = callbacks.load();
        // Two callbacks rather than one: the first to be counted may have begun before the change,
        // but the second began after it.
        while (callbacks.load() < seen + 2)
            std::this_thread::yield();
    }
    done = true;
    audioThread.join();

    EXPECT_TRUE (allFinite);
    // The shares of the tones add up to 0.4 at every sample of every transition,
    // also when one replaces another that was only partly heard, and in the
    // steady tones between them.
    EXPECT_LE (loudest, 0.4 + 1e-6);
    // Guards against a run that passes the upper limit only because it stayed silent.
    EXPECT_GT (loudest, 0.2);
}
