// The engine's audio side: device start, the per-block callback and the
// per-rate configuration of the analysis signal path.

#include "TunerEngine.h"

using namespace corvane;

void TunerEngine::prepareToPlay (int blockSize, double rate)
{
    followDeviceBlockAndRate (blockSize, rate);
    if (corvane::isSupportedDeviceRate (rate))
        refusedRate = 0.0;
    if (rate == audioSampleRate)
        return;

    if (! corvane::isSupportedDeviceRate (rate))
    {
        // A device start calls this more than once: say it once per refused rate.
        if (refusedRate.exchange (rate) == rate)
            return;
        // The device may call this with its callback lock held: the warning is
        // posted to the message loop (warn) instead of blocking the device here.
        warn ({ "Illegal sample rate", "Illegal sample rate: " + juce::String ((juce::int64) rate), { "OK", "Cancel" } });
        return;
    }

    setSampleRate (rate);
}

bool TunerEngine::setSampleRate (double rate)
{
    if (! corvane::isSupportedDeviceRate (rate))
        return false;

    {
        const ReconfigurationLock reconfiguring (*this);

        analysis.thresholds = storedThresholds;
        analysis.setSampleRate (rate);
        ++stringMarksVersion; // the picture moves its string marks
        sampleRateKnown = true;
    }
    if (isFilteredRecording())
        restartFilteredFeed(); // the new analysis rate

    // Outside the locks: the Display panel answers with setFftOrder and the other setters.
    tell ([] (EngineListener& l) {
        l.analysisRateChanged();
        l.frameDurationChanged(); // a frame of as many samples lasts another time
    });
    return true;
}

bool TunerEngine::selectHumFilter (double rate)
{
    return analysis.signalPath.selectHumFilter (rate); // atomic pointer swap: no lock needed
}

void TunerEngine::applyHumFilterChoice()
{
    // The rate the analysis runs at, which is the device's once it has started.
    selectHumFilter (analysis.signalPath.getDeviceRate());
}

void TunerEngine::frameHandedOver() noexcept
{
    // Audio thread. WaitableEvent::signal takes its mutex only for the moment of
    // setting the flag; the analysis thread never holds it while working.
    wakeEvent.signal();
}

void TunerEngine::readingHopEnded() noexcept
{
    // Audio thread, as frameHandedOver: the analysis thread brings the readings
    // up to date from the rings, which it copies without waiting (SampleRing.h).
    wakeEvent.signal();
}

void TunerEngine::getNextAudioBlock (const juce::AudioSourceChannelInfo& info) noexcept
{
    auto& buffer = *info.buffer;
    jassert (info.startSample >= 0 && info.startSample + info.numSamples <= buffer.getNumSamples());
    const int numChannels = buffer.getNumChannels();
    auto& path = analysis.signalPath;

    if (path.impulseTestMode.load (std::memory_order_relaxed) && numChannels > 0)
    {
        info.clearActiveBufferRegion();
        if (path.injectImpulse.exchange (false))
            buffer.setSample (0, info.startSample, 1.0f);
    }

    if (numChannels > 0)
    {
        // Never wait for a reconfiguration: skip this block's analysis instead.
        const std::unique_lock<std::mutex> guard (signalPathLock, std::try_to_lock);
        if (guard.owns_lock())
            path.processBlock (buffer.getReadPointer (0, info.startSample), info.numSamples);
    }

    // A pending tone transition is played even with the output muted: that is
    // how the tones die away when the output is muted.
    const bool transition = tones.isTransitionPending();
    if (muteOutput.load (std::memory_order_relaxed) && ! transition)
    {
        info.clearActiveBufferRegion();
        return;
    }

    if (numChannels == 0)
    {
        tones.mixTones (nullptr, info.numSamples); // nothing to hear a transition on: dropped
        return;
    }

    monitorInput (info);

    auto* channel0 = buffer.getWritePointer (0, info.startSample);
    tones.mixTones (channel0, info.numSamples);

    if (numChannels >= 2 && info.numSamples >= 1 && ! buffer.hasBeenCleared())
        buffer.copyFrom (1, info.startSample, buffer, 0, info.startSample, info.numSamples);
}

void TunerEngine::monitorInput (const juce::AudioSourceChannelInfo& info) noexcept
{
    auto& buffer = *info.buffer;

    if (muteInput.load (std::memory_order_relaxed))
    {
        info.clearActiveBufferRegion();
        return;
    }

    const float gain = inputGain.load (std::memory_order_relaxed);
    if (gain == 1.0f || buffer.hasBeenCleared())
        return;

    auto* channel0 = buffer.getWritePointer (0, info.startSample);
    if (gain == 0.0f)
        juce::FloatVectorOperations::clear (channel0, info.numSamples);
    else
        juce::FloatVectorOperations::multiply (channel0, gain, info.numSamples);
}
