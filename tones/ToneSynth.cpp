// The tone state and the operations that change it (message thread). Each
// operation holds toneLock from start to end, so the audio side sees either the
// state before it or the state after it, never a half-made transition.

#include "ToneSynth.h"
#include "FadeRamp.h"

#include <algorithm>

namespace corvane
{

namespace
{
bool anyOn (const ToneSynth::ToneStates& states)
{
    return std::find (states.begin(), states.end(), true) != states.end();
}
} // namespace

ToneSynth::ToneSynth()
{
    // Until a device rate is known the oscillators have their frequencies but no
    // increments: a tone switched on that early stays silent.
    const auto standard = Tuning {}.targets();
    for (int s = 0; s < numStrings; ++s)
    {
        toneHz[(size_t) s] = (float) standard[(size_t) s];
        toneOscillators[(size_t) s].start (toneHz[(size_t) s], 0.0);
    }
}

void ToneSynth::setToneFrequencies (const StringTargets& targets)
{
    const std::lock_guard<std::mutex> guard (toneLock);
    for (int s = 0; s < numStrings; ++s)
    {
        // A sounding tone moves to its new pitch from the phase it reached: no click.
        auto& oscillator = toneOscillators[(size_t) s];
        const float phase = oscillator.phase;
        toneHz[(size_t) s] = (float) targets[(size_t) s];
        oscillator.start (toneHz[(size_t) s], sampleRate);
        oscillator.phase = phase;
    }
}

void ToneSynth::setStringTones (const ToneStates& states)
{
    const std::lock_guard<std::mutex> guard (toneLock);
    const bool muted = muteOutput.load() || muteStrings.load();

    if (! anyOn (states))
    {
        if (anyOn (toneStates))
        {
            if (! muted)
            {
                const double a0 = toneAmplitude.load();
                beginTransition();
                render (activeTones, [a0] (double r) { return a0 + (0.0 - a0) * r; });
                finishTransition();
                toneAmplitude = 0.0f;
            }
            tonesPlaying = false;
        }
        toneStates = states;
        return;
    }

    ToneList next, starting, continuing, stopping;
    for (int s = 0; s < numStrings; ++s)
    {
        const bool wasOn = toneStates[(size_t) s], isOn = states[(size_t) s];
        if (isOn && ! wasOn)
        {
            restartOscillator (s);
            next.add (s);
            starting.add (s);
        }
        else if (isOn && wasOn)
        {
            next.add (s);
            continuing.add (s);
        }
        else if (wasOn)
        {
            stopping.add (s);
        }
    }

    const float a0 = toneAmplitude.load();
    const float a1 = outputGain.load() * stringGain.load() / (float) next.size;
    toneAmplitude = a1;

    if (! muted)
    {
        const double from = a0, to = a1;
        beginTransition();
        render (stopping, [from] (double r) { return from + (0.0 - from) * r; });
        render (continuing, [from, to] (double r) { return from + (to - from) * r; });
        render (starting, [to] (double r) { return to * r; });
        finishTransition();
    }
    activeTones = next;
    tonesPlaying = true;
    toneStates = states;
}

void ToneSynth::fadeAllTones (bool fadeOut)
{
    const std::lock_guard<std::mutex> guard (toneLock);
    prepareFadeOfAll (fadeOut);
}

void ToneSynth::setMuteOutput (bool mute)
{
    const std::lock_guard<std::mutex> guard (toneLock);
    if (mute != muteOutput.load() && tonesPlaying.load() && ! muteStrings.load())
        prepareFadeOfAll (mute);
    muteOutput = mute;
}

void ToneSynth::setMuteStrings (bool mute)
{
    const std::lock_guard<std::mutex> guard (toneLock);
    if (mute != muteStrings.load() && tonesPlaying.load() && ! muteOutput.load())
        prepareFadeOfAll (mute);
    muteStrings = mute;
}

void ToneSynth::allTonesOff()
{
    const std::lock_guard<std::mutex> guard (toneLock);
    if (tonesPlaying.load() && ! muteStrings.load() && ! muteOutput.load())
        prepareFadeOfAll (true);
    toneAmplitude = 0.0f;
    tonesPlaying = false;
    toneStates.fill (false);
}

void ToneSynth::recomputeToneAmplitude()
{
    const std::lock_guard<std::mutex> guard (toneLock);
    if (activeTones.size > 0)
        toneAmplitude = stringGain.load() * outputGain.load() / (float) activeTones.size;
}

void ToneSynth::buildFadeRamp (int numSamples)
{
    numSamples = std::max (numSamples, 0);
    {
        const std::lock_guard<std::mutex> guard (toneLock);
        if (numSamples == fadeRampRequest)
            return;
    }
    // Computed outside the lock: the audio side skips its tones while it is held.
    auto ramp = makeFadeRamp (numSamples);
    const std::lock_guard<std::mutex> guard (toneLock);
    fadeRamp.swap (ramp);
    fadeRampRequest = numSamples;
}

bool ToneSynth::buildToneOscillators (double newRate)
{
    if (! (newRate > 0.0))
        return false;

    const std::lock_guard<std::mutex> guard (toneLock);
    if (newRate == sampleRate)
        return false;

    // Tones made at the old rate would play at the wrong pitch: end them.
    endTonesAtOnce();
    sampleRate = newRate;
    for (int s = 0; s < numStrings; ++s)
        toneOscillators[(size_t) s].start (toneHz[(size_t) s], sampleRate);
    return true;
}

void ToneSynth::stopAllTonesAtOnce()
{
    const std::lock_guard<std::mutex> guard (toneLock);
    endTonesAtOnce();
}

// ---- reading the state --------------------------------------------------------

ToneSynth::ToneStates ToneSynth::getToneStates() const
{
    const std::lock_guard<std::mutex> guard (toneLock);
    return toneStates;
}

ToneOscillator ToneSynth::getOscillator (int string) const
{
    const std::lock_guard<std::mutex> guard (toneLock);
    return toneOscillators.at ((size_t) string);
}

int ToneSynth::getNumActiveTones() const
{
    const std::lock_guard<std::mutex> guard (toneLock);
    return activeTones.size;
}

int ToneSynth::getTransitionLength() const
{
    const std::lock_guard<std::mutex> guard (toneLock);
    return (int) transitionBlock.size();
}

std::vector<double> ToneSynth::getFadeRamp() const
{
    const std::lock_guard<std::mutex> guard (toneLock);
    return fadeRamp;
}

// ---- with toneLock held -------------------------------------------------------

void ToneSynth::restartOscillator (int string)
{
    toneOscillators[(size_t) string].start (toneHz[(size_t) string], sampleRate);
    renderedInTransition[(size_t) string] = false; // it no longer continues that transition
}

void ToneSynth::beginTransition()
{
    settleReplacedTransition();
    // One device block of silence (sized here, never on the audio thread).
    transitionBlock.assign (fadeRamp.size(), 0.0f);
    transitionReadPosition = 0;
}

template <typename Envelope>
void ToneSynth::render (const ToneList& group, Envelope envelope)
{
    for (const int s : group)
    {
        auto& oscillator = toneOscillators[(size_t) s];
        renderedInTransition[(size_t) s] = true;
        phaseBeforeTransition[(size_t) s] = oscillator.phase;
        // Leaves the oscillator exactly one block further on, where the steady
        // synthesis takes over.
        for (size_t k = 0; k < transitionBlock.size(); ++k)
            transitionBlock[k] += (float) ((double) oscillator.nextSample() * envelope (fadeRamp[k]));
    }
}

void ToneSynth::finishTransition()
{
    transitionPending.store (true, std::memory_order_release);
}

void ToneSynth::prepareFadeOfAll (bool fadeOut)
{
    const double a = toneAmplitude.load();
    beginTransition();
    if (fadeOut)
        render (activeTones, [a] (double r) { return a * (1.0 - r); });
    else
        render (activeTones, [a] (double r) { return a * r; });
    finishTransition();
}

void ToneSynth::endTonesAtOnce()
{
    tonesPlaying = false;
    toneStates.fill (false);
    activeTones = {};
    transitionPending = false;
    transitionReadPosition = 0;
    renderedInTransition.fill (false);
}

void ToneSynth::settleReplacedTransition()
{
    // A new transition replaces one that is still pending. Its tones were rendered a
    // whole block ahead, but only transitionReadPosition samples of it were heard:
    // bring them back to where the listener is, so the new block joins on without a
    // phase jump. (Its amplitudes start from the new levels, as a replacement must.)
    if (transitionPending.load())
    {
        for (int s = 0; s < numStrings; ++s)
        {
            if (! renderedInTransition[(size_t) s])
                continue;
            auto& oscillator = toneOscillators[(size_t) s];
            oscillator.phase = phaseBeforeTransition[(size_t) s];
            for (size_t k = 0; k < transitionReadPosition; ++k)
                oscillator.nextSample();
        }
    }
    renderedInTransition.fill (false);
}

} // namespace corvane
