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

void TunerEngine::followStoredSettings()
{
    if (config == nullptr)
        return; // an engine without settings keeps its defaults
    auto& store = config->getStore();
    for (const char* level :
         { sound::muteStrings, sound::stringGain, sound::muteInput, sound::inputGain, sound::muteOutput, sound::outputGain })
        storeSubscriptions.push_back (store.listen ({ section::sound, level }, [this] { applyStoredLevels(); }));
    for (const char* filter : { audio::use50HzFilter, audio::use60HzFilter })
        storeSubscriptions.push_back (store.listen ({ section::audio, filter }, [this] { applyStoredHumFilter(); }));
    applyStoredLevels();
    applyStoredHumFilter();
}

void TunerEngine::applyStoredLevels()
{
    // A level's gain reaches the engine only while the level is not muted: a
    // slider moved while muted waits for the unmute, which first fades the
    // tones back in at the amplitude they had and then applies the stored gain.
    // (The tone synthesis ignores a mute set again to what it was.)
    const auto& store = config->getStore();
    const auto muted = [&store] (const char* key) { return store.getBool ({ section::sound, key }); };
    const auto gain = [&store] (const char* key) { return (float) store.getDouble ({ section::sound, key }); };

    const bool stringsMuted = muted (sound::muteStrings);
    tones.setMuteStrings (stringsMuted);
    if (! stringsMuted)
        tones.stringGain = gain (sound::stringGain);

    const bool outputMuted = muted (sound::muteOutput);
    setMuteOutput (outputMuted);
    if (! outputMuted)
        tones.outputGain = gain (sound::outputGain);
    tones.recomputeToneAmplitude();

    // Read by the audio thread (monitorInput), each as one atomic value.
    const bool inputMuted = muted (sound::muteInput);
    muteInput = inputMuted;
    if (! inputMuted)
        inputGain = gain (sound::inputGain);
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
