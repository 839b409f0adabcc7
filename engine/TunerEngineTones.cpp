// The engine's reference tones: the Sound Control panel's operations, passed to
// the tone synthesis, and the follow-up of device changes.

#include "TunerEngine.h"

using namespace corvane;

void TunerEngine::setStringTones (const corvane::ToneSynth::ToneStates& states)
{
    tones.setStringTones (states);
}
void TunerEngine::fadeAllTones (bool fadeOut)
{
    tones.fadeAllTones (fadeOut);
}

void TunerEngine::setMuteOutput (bool mute)
{
    // The tones fade first (one block, which the callback plays even while the
    // output is muted); then the callback silences everything.
    tones.setMuteOutput (mute);
    muteOutput = mute;
}

void TunerEngine::followDeviceBlockAndRate (int blockSize, double rate)
{
    tones.buildFadeRamp (blockSize);
    if (! tones.buildToneOscillators (rate))
        return;

    // Another rate ended every tone at once: the panel's tone buttons go off.
    // Always posted: a device start may run this with the device's callback lock held.
    tellLater ([] (EngineListener& l) { l.referenceTonesEnded(); });
}
