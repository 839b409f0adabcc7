#pragma once

#include "ToneOscillator.h"
#include "analysis/Tuning.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

namespace corvane
{

/**
    The reference tones: a sine per string at its nominal frequency, any
    combination of them added to the first output channel.

    Every sounding tone gets stringGain × outputGain ÷ (number sounding), so the mix
    never peaks higher when tones are added. Every change of the sounding set (start,
    stop, mute, unmute, all off) is rendered once, on the message thread, into a
    transition block one device block long, in which each tone's amplitude follows
    the raised-cosine fadeRamp from its old to its new level; the audio thread only
    adds that block. In all other blocks it synthesises the tones with a running
    phase per tone.

    Threads. The operations run on the message thread (buildFadeRamp,
    buildToneOscillators and stopAllTonesAtOnce also on the thread that starts the
    device); they take toneLock for the whole change, which is at most one block of
    six sines. The mixing step runs on the audio thread and only *tries* toneLock:
    when it is held, the block gets no tones at all (a gap of one block, possible only
    while a change is being prepared) and nothing is touched, so the phases and the
    transition's read position stay where they were and the next block continues from
    them: nothing is lost or replayed. Everything the audio side uses beyond the lock
    (the gains, the mutes, the amplitude, tonesPlaying, transitionPending) is a
    std::atomic single value; the oscillators, the active list and the transition
    block are touched only under the lock. The audio side allocates nothing: the
    transition block is sized on the message thread and the active list has fixed
    storage.

    Callback blocks need not match the transition block. A shorter callback adds
    the next part of the transition and keeps a read position, so the following
    callbacks continue it; transitionPending clears only once the whole block has
    been added. A longer callback adds the rest of the transition to its first
    samples and synthesises the steady tones for the remainder, continuing from the
    phases the transition left (one transition block further on).
*/
class ToneSynth
{
public:
    using ToneStates = std::array<bool, numStrings>;

    ToneSynth();

    // ---- message thread -----------------------------------------------------
    /** Switches the string tones (E2 first) on and off with one transition:
        starting tones swell from phase 0, continuing ones slide to their new share,
        stopping ones die away. With a mute set, no transition is prepared. */
    void setStringTones (const ToneStates& states);

    /** Prepares a fade of every active tone out (fadeOut) or in at the current
        toneAmplitude; looks at neither the mutes nor tonesPlaying. */
    void fadeAllTones (bool fadeOut);

    /** Fades audible tones out (mute) or back in, then stores the output mute. A call
        that does not change the mute prepares nothing: a second fade-out while muted
        would be heard, since the callback does not silence a transition block. */
    void setMuteOutput (bool mute);

    /** The same for the strings mute (fade only when the output is not muted). */
    void setMuteStrings (bool mute);

    /** "All off": fades audible tones out, then toneAmplitude 0, tonesPlaying false
        and every tone state off. */
    void allTonesOff();

    /** toneAmplitude = stringGain × outputGain ÷ (number of active tones), while
        there are active tones; for a level change without a transition. */
    void recomputeToneAmplitude();

    /** The frequencies the six tones play (the tuning's targets; standard tuning at
        440 Hz until set). Sounding tones move to theirs without a break. */
    void setToneFrequencies (const StringTargets& targets);

    /** Rebuilds fadeRamp for device blocks of numSamples; the same count again does
        nothing. The next transition takes the new length. */
    void buildFadeRamp (int numSamples);

    /** Rebuilds the oscillators for a device rate. A different rate ends every tone
        at once (stopAllTonesAtOnce); the same rate, or one of 0 or less, does
        nothing. True when the oscillators were rebuilt. */
    bool buildToneOscillators (double sampleRate);

    /** Ends every tone at once, without a fade: tonesPlaying false, every tone
        state off, no active tones, a pending transition dropped. */
    void stopAllTonesAtOnce();

    // ---- audio thread -------------------------------------------------------
    /** Adds the pending transition, or its next part, to channel0[0 .. numSamples),
        then the sounding tones (when tonesPlaying and no mute is set) to any samples
        after its end; without a pending transition, only the sounding tones. Never
        waits, never writes past numSamples. A null channel (no output channels)
        drops the transition. */
    void mixTones (float* channel0, int numSamples) noexcept;

    // ---- reading the state ----------------------------------------------------
    bool areTonesPlaying() const noexcept { return tonesPlaying.load (std::memory_order_acquire); }
    /** The callback plays it even with the output muted (the tones dying away). */
    bool isTransitionPending() const noexcept { return transitionPending.load (std::memory_order_acquire); }
    bool areStringsMuted() const noexcept { return muteStrings.load (std::memory_order_acquire); }
    bool isOutputMuted() const noexcept { return muteOutput.load (std::memory_order_acquire); }

    // Not for the audio thread: these wait for toneLock.
    ToneStates getToneStates() const;
    ToneOscillator getOscillator (int string) const;
    int getNumActiveTones() const;
    int getTransitionLength() const;
    std::vector<double> getFadeRamp() const;

    // ---- settings written by the Sound Control panel ---------------------------
    std::atomic<float> toneAmplitude { 1.0f }; // amplitude of each sounding tone
    std::atomic<float> stringGain { 1.0f };    // strings level, 0 to 1
    std::atomic<float> outputGain { 1.0f };    // output level, 0 to 1; scales the tones only

    /** Guards the oscillators, the active list, the tone states, the ramp and the
        transition block. The audio side only tries it; hold it no longer than the
        rendering of one block. */
    mutable std::mutex toneLock;

private:
    /** Strings in string order; fixed storage, so replacing it never allocates. */
    struct ToneList
    {
        std::array<int, numStrings> strings {};
        int size = 0;
        void add (int string) noexcept { strings[(size_t) size++] = string; }
        const int* begin() const noexcept { return strings.data(); }
        const int* end() const noexcept { return strings.data() + size; }
    };

    // All with toneLock held.
    void restartOscillator (int string);
    void beginTransition();
    template <typename Envelope>
    void render (const ToneList& group, Envelope envelope);
    void finishTransition();
    void prepareFadeOfAll (bool fadeOut);
    void endTonesAtOnce();
    void settleReplacedTransition();
    void mixLocked (float* channel0, int numSamples) noexcept;
    void addSteadyTones (float* channel0, int numSamples) noexcept;

    std::array<ToneOscillator, numStrings> toneOscillators;
    std::array<float, numStrings> toneHz {};
    ToneList activeTones;
    ToneStates toneStates {};
    double sampleRate = 0.0;

    std::atomic<bool> tonesPlaying { false };
    std::atomic<bool> muteStrings { false };
    std::atomic<bool> muteOutput { false };
    std::atomic<bool> transitionPending { false };

    std::vector<double> fadeRamp;
    int fadeRampRequest = -1; // the block size fadeRamp was last built for

    std::vector<float> transitionBlock;
    size_t transitionReadPosition = 0; // how much of transitionBlock has been added

    // A transition replaced before it was fully added must not leave its tones a
    // block ahead of what was heard: the phases it started from, to replay the part
    // that was added (see settleReplacedTransition).
    std::array<bool, numStrings> renderedInTransition {};
    std::array<float, numStrings> phaseBeforeTransition {};
};

} // namespace corvane
