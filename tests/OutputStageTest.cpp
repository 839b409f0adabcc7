// The output stage of the audio callback: after the analysis has taken channel 0,
// the device plays back the input scaled by the monitor gain (silence when the
// input or the output is muted), channel 1 as a copy of channel 0, and nothing
// outside the block's active region changes.

#include "config/SettingsKeys.h"
#include "engine/TunerEngine.h"
#include "NoDeviceManager.h"
#include "TestFolders.h"

#include <gtest/gtest.h>

#include <cmath>

using corvane::test::NoDeviceManager;

namespace
{
float inputSample (int i)
{
    return 0.6f * std::sin (0.05f * (float) i) + 0.1f;
}
constexpr float channel1Before = -0.75f; // what the device left in channel 1
} // namespace

TEST (OutputStage, MonitorGainMutesAndTheChannelCopy)
{
    corvane::test::TempFolder home;
    auto config = std::make_shared<xmlCorvaneConfig> (home / "corvane");
    auto engine = std::make_shared<corvane::TunerEngine> (config, std::make_shared<NoDeviceManager>(), home / "corvane");
    ASSERT_TRUE (engine->setSampleRate (48000.0));
    namespace sound = corvane::settingsKeys::sound;
    corvane::SettingsSection levels (config, corvane::settingsKeys::section::sound, "the test");

    struct Case
    {
        bool muteInput, muteOutput;
        float gain, expectedScale;
    };
    const Case cases[] = {
        { false, false, 1.0f, 1.0f }, { false, false, 0.5f, 0.5f }, { false, false, 0.25f, 0.25f },
        { false, false, 0.0f, 0.0f }, { true, false, 0.5f, 0.0f },  { true, false, 1.0f, 0.0f },
        { false, true, 0.5f, 0.0f },  { false, true, 1.0f, 0.0f },  { true, true, 0.5f, 0.0f },
    };
    constexpr int size = 512, start = 100, length = 300; // active region 100 .. 399

    for (int channels : { 1, 2 })
    {
        for (auto c : cases)
        {
            SCOPED_TRACE (juce::String (channels) + " channel(s), gain " + juce::String (c.gain) + (c.muteInput ? ", input muted" : "") +
                          (c.muteOutput ? ", output muted" : ""));
            // As the Sound Control tab stores them (a gain moves while unmuted).
            levels.write (sound::muteInput, false);
            levels.write (sound::inputGain, (double) c.gain);
            levels.write (sound::muteInput, c.muteInput);
            levels.write (sound::muteOutput, c.muteOutput);

            juce::AudioBuffer<float> buffer (channels, size);
            for (int i = 0; i < size; ++i)
            {
                buffer.setSample (0, i, inputSample (i));
                if (channels > 1)
                    buffer.setSample (1, i, channel1Before);
            }

            engine->getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, start, length));

            for (int i = 0; i < size; ++i)
            {
                const bool active = i >= start && i < start + length;
                const float expected0 = active ? c.expectedScale * inputSample (i) : inputSample (i);
                ASSERT_FLOAT_EQ (buffer.getSample (0, i), expected0) << "channel 0, sample " << i;
                if (channels > 1)
                {
                    ASSERT_FLOAT_EQ (buffer.getSample (1, i), active ? expected0 : channel1Before) << "channel 1, sample " << i;
                }
            }
        }
    }
}
