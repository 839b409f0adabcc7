// The settings other panels store and the engine applies: the three levels
// ("SOUNDCONTROL", the Sound Control tab's) and the hum filter ("AUDIOCONTROL",
// the Audio Control tab's). The engine listens to their keys in the store, so
// neither panel calls it. Message thread, as the store.

#include "TunerEngine.h"

#include "config/SettingsKeys.h"

using namespace corvane;
namespace section = settingsKeys::section;
namespace sound = settingsKeys::sound;
namespace audio = settingsKeys::audio;

namespace
{
struct LevelKeys
{
    const char* mute;
    const char* gain;
};

LevelKeys keysOf (TunerEngine::SoundLevel level)
{
    switch (level)
    {
        case TunerEngine::SoundLevel::strings: return { sound::muteStrings, sound::stringGain };
        case TunerEngine::SoundLevel::input: return { sound::muteInput, sound::inputGain };
        case TunerEngine::SoundLevel::output: break;
    }
    return { sound::muteOutput, sound::outputGain };
}
} // namespace

void TunerEngine::followStoredSettings()
{
    if (config == nullptr)
        return; // an engine without settings keeps its defaults
    auto& store = config->getStore();
    for (const auto level : { SoundLevel::strings, SoundLevel::input, SoundLevel::output })
    {
        applyStoredLevel (level, true);
        for (const char* key : { keysOf (level).mute, keysOf (level).gain })
            storeSubscriptions.push_back (store.listen ({ section::sound, key }, [this, level] { applyStoredLevel (level, false); }));
    }
    for (const char* filter : { audio::use50HzFilter, audio::use60HzFilter })
        storeSubscriptions.push_back (store.listen ({ section::audio, filter }, [this] { applyStoredHumFilter(); }));
    applyStoredHumFilter();
}

void TunerEngine::applyStoredLevel (SoundLevel level, bool atStart)
{
    // A level's gain reaches the engine only while the level is not muted: a
    // slider moved while muted waits for the unmute, which first fades the
    // tones back in at the amplitude they had and then applies the stored gain.
    // A level stored muted starts at gain 0. Only what changed is touched: the
    // tones' setters take toneLock, which the audio thread only tries (a block
    // that finds it held goes without its tones).
    const auto& store = config->getStore();
    const auto keys = keysOf (level);
    const bool muted = store.getBool ({ section::sound, keys.mute });
    if (muted && ! atStart)
        return changeMute (level, true);
    const float gain = muted ? 0.0f : (float) store.getDouble ({ section::sound, keys.gain });

    changeMute (level, muted);
    switch (level)
    {
        case SoundLevel::input:
            inputGain = gain; // read by the audio thread (monitorInput) as one atomic value
            return;
        case SoundLevel::strings:
            if (gain == tones.stringGain.load())
                return;
            tones.stringGain = gain;
            break;
        case SoundLevel::output:
            if (gain == tones.outputGain.load())
                return;
            tones.outputGain = gain;
            break;
    }
    tones.recomputeToneAmplitude();
}

void TunerEngine::changeMute (SoundLevel level, bool muted)
{
    switch (level)
    {
        case SoundLevel::input: muteInput = muted; return;
        case SoundLevel::strings:
            if (muted != tones.areStringsMuted())
                tones.setMuteStrings (muted); // fades sounding tones out or in
            return;
        case SoundLevel::output:
            if (muted != muteOutput.load())
                setMuteOutput (muted);
            return;
    }
}

void TunerEngine::applyStoredHumFilter()
{
    // Both stored on (a hand-edited file): 60 Hz wins.
    const auto& store = config->getStore();
    const int mainsHz = store.getBool ({ section::audio, audio::use60HzFilter }) ? 60
        : store.getBool ({ section::audio, audio::use50HzFilter })               ? 50
                                                                                 : 0;
    if (mainsHz != getHumFilterHz())
        setHumFilter (mainsHz);
}
