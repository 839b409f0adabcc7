// The audio callback must never allocate: every operator new of the calling
// thread is counted while callbacks run.

#include "config/SettingsKeys.h"
#include "engine/TunerEngine.h"
#include "recorder/AudioRecorderControl.h"
#include "recorder/FilteredRecordingFeed.h"
#include "FakeAudioDevice.h"
#include "AllocationCounter.h"
#include "NoDeviceManager.h"
#include "TestFolders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

using corvane::test::NoDeviceManager;

namespace
{
// Allocations the audio-thread calls make, counted on this thread only.
std::atomic<long> allocationsSeen { 0 };

struct CountedSection
{
    CountedSection() { corvane::test::startCountingAllocations(); }
    ~CountedSection() { allocationsSeen += corvane::test::stopCountingAllocations(); }
};
} // namespace

TEST (AudioCallback, AllocatesNothing)
{
    corvane::test::TempFolder home;
    auto config = std::make_shared<xmlCorvaneConfig> (home / "corvane");
    auto engine = std::make_shared<corvane::TunerEngine> (config, std::make_shared<NoDeviceManager>(), home / "corvane");

    ASSERT_TRUE (engine->setSampleRate (48000.0));
    engine->setSpectrumEnabled (true);
    // The levels as the Sound Control tab stores them; the engine follows the store.
    namespace sound = corvane::settingsKeys::sound;
    corvane::SettingsSection levels (config, corvane::settingsKeys::section::sound, "the test");
    levels.write (sound::muteInput, false);
    levels.write (sound::inputGain, 0.5);
    ASSERT_FALSE (engine->isInputMuted());

    juce::AudioBuffer<float> buffer (2, 512);
    const juce::AudioSourceChannelInfo info (&buffer, 0, 512);
    auto& path = engine->getAnalysis().signalPath;
    int frames = 0;

    const auto runBlocks = [&] (int count) {
        for (int b = 0; b < count; ++b)
        {
            for (int i = 0; i < 512; ++i)
                buffer.setSample (0, i, 0.3f * std::sin (0.0108f * (float) (b * 512 + i)));

            {
                const CountedSection counted;
                engine->getNextAudioBlock (info);
            }

            if (path.isFrameReady()) // stand in for the analysis thread
            {
                ++frames;
                path.releaseFrame();
            }
        }
    };

    runBlocks (50); // warm-up
    allocationsSeen = 0;
    frames = 0;

    runBlocks (400);
    engine->setHumFilter (50);
    runBlocks (400);
    engine->setHumFilter (60);
    path.impulseTestMode = true;
    runBlocks (400);
    levels.write (sound::muteOutput, true);
    runBlocks (100);

    // Reference tones: a transition pending, then tones sounding, a change of the
    // set while they sound, and a fade-out while the output is muted.
    path.impulseTestMode = false;
    engine->prepareToPlay (512, 48000.0);
    levels.write (sound::muteOutput, false);
    engine->setStringTones ({ true, false, true, false, false, false });
    ASSERT_TRUE (engine->getTones().isTransitionPending());
    runBlocks (1);
    EXPECT_FALSE (engine->getTones().isTransitionPending());
    EXPECT_TRUE (engine->getTones().areTonesPlaying());
    runBlocks (100);
    engine->setStringTones ({ true, true, false, false, false, true });
    runBlocks (100);
    // New tunings while tones sound and frames flow: the banks are retuned in
    // place and the tones move to their new targets.
    for (const char* name : { "Drop D", "DADGAD", "Open G", "Standard" })
    {
        auto settings = engine->getTuningSettings();
        settings.tuning = *corvane::Tuning::preset (name);
        ASSERT_TRUE (engine->setTuningSettings (settings).isEmpty()) << name;
        runBlocks (60);
    }
    engine->setMuteOutput (true);
    runBlocks (10);
    engine->setMuteOutput (false);

    // A filtered recording under way: every analysis sample goes to the feed.
    engine->startFilteredRecording();
    ASSERT_TRUE (engine->isFilteredRecording());
    const auto started = engine->getRecorderControl()->startRecording();
    ASSERT_TRUE (started.wasOk()) << started.getErrorMessage();
    runBlocks (300);
    engine->getRecorderControl()->closeRecording();
    engine->stopFilteredRecording();

    EXPECT_GE (frames, 50);
    EXPECT_EQ (allocationsSeen.load(), 0);
}

TEST (AudioCallback, RecorderPathsAllocateNothing)
{
    corvane::test::TempFolder home;
    auto control = std::make_shared<AudioRecorderControl> (home / "private");
    auto& recorder = control->getRecorder();
    corvane::test::FakeAudioDevice device (48000.0, 512);
    recorder.audioDeviceAboutToStart (&device);
    ASSERT_TRUE (control->startRecording().wasOk());

    std::vector<float> input (512), output (512);
    const float* inputs[] = { input.data() };
    float* outputs[] = { output.data() };
    allocationsSeen = 0;
    for (int b = 0; b < 200; ++b)
    {
        for (int i = 0; i < 512; ++i)
            input[(size_t) i] = 0.3f * std::sin (0.01f * (float) (b * 512 + i));
        recorder.autoGain = (b % 2) == 0;
        recorder.recordingGain = 1.5f;

        {
            const CountedSection counted;
            recorder.audioDeviceIOCallback (inputs, 1, outputs, 1, 512);
        }
    }
    EXPECT_EQ (allocationsSeen.load(), 0) << "raw source";
    control->closeRecording();

    // The filtered source: the engine's side of the hand-off, at every sample and frame end.
    corvane::FilteredRecordingFeed feed;
    feed.start (control, 256, 750.0);
    ASSERT_TRUE (control->startRecording().wasOk());
    allocationsSeen = 0;
    for (int i = 0; i < 256 * 40; ++i)
    {
        const float x = 0.2f * std::sin (0.05f * (float) i);
        {
            const CountedSection counted;
            feed.pushSample (x);
            if ((i + 1) % 256 == 0)
                feed.frameEnded();
        }
    }
    EXPECT_EQ (allocationsSeen.load(), 0) << "filtered source";
    feed.stop();
    control->closeRecording();
}
