// The audio thread's side of the tones: adding the transition block, or its next
// part, and synthesising the steady tones. Nothing here waits or allocates.

#include "ToneSynth.h"

#include <algorithm>
#include <cassert>

namespace corvane
{

void ToneSynth::mixTones (float* channel0, int numSamples) noexcept
{
    // When the message thread holds the lock it is preparing a change: this block
    // gets no tones, and since nothing was touched the next one carries on from
    // exactly where the last one stopped.
    std::unique_lock<std::mutex> guard (toneLock, std::try_to_lock);
    if (guard.owns_lock())
        mixLocked (channel0, numSamples);
}

void ToneSynth::mixLocked (float* channel0, int numSamples) noexcept
{
    numSamples = std::max (numSamples, 0);
    int added = 0;

    if (transitionPending.load (std::memory_order_relaxed))
    {
        if (channel0 == nullptr)
        {
            // No output channel: nothing can be heard, the change simply happens.
            transitionPending.store (false, std::memory_order_release);
            transitionReadPosition = 0;
            return;
        }

        assert (transitionReadPosition <= transitionBlock.size()); // reset wherever the block is made
        const size_t remaining = transitionBlock.size() - transitionReadPosition;
        const size_t count = std::min (remaining, (size_t) numSamples);
        const float* from = transitionBlock.data() + transitionReadPosition;
        for (size_t i = 0; i < count; ++i)
            channel0[i] += from[i];

        transitionReadPosition += count;
        if (transitionReadPosition == transitionBlock.size())
        {
            transitionReadPosition = 0;
            transitionPending.store (false, std::memory_order_release);
        }
        added = (int) count;
    }

    if (channel0 != nullptr && added < numSamples)
        addSteadyTones (channel0 + added, numSamples - added);
}

void ToneSynth::addSteadyTones (float* channel0, int numSamples) noexcept
{
    // Muted output: the callback clears the block anyway; the tones keep their
    // phases and swell back from there on unmuting.
    if (! tonesPlaying.load (std::memory_order_relaxed) || muteStrings.load (std::memory_order_relaxed) ||
        muteOutput.load (std::memory_order_relaxed))
        return;

    const float amplitude = toneAmplitude.load (std::memory_order_relaxed);
    for (const int s : activeTones)
    {
        assert (s >= 0 && s < numStrings);
        auto& oscillator = toneOscillators[(size_t) s];
        for (int i = 0; i < numSamples; ++i)
            channel0[i] += oscillator.nextSample() * amplitude;
    }
}

} // namespace corvane
