// The engine against real JUCE device types: a private JACK dummy server (started
// by ./corvane.sh test) and a device manager that finds no device at all.

#include "ui/UserAlerts.h"
#include "app/EngineNotices.h"
#include "engine/JackDevice.h"
#include "engine/TunerDeviceManager.h"
#include "engine/TunerEngine.h"
#include "panels/tuneComponent.h"
#include "MessageLoop.h"
#include "PrivateJackServer.h"
#include "NoDeviceManager.h"
#include "TestFolders.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

using corvane::test::NoDeviceManager;

using corvane::test::pumpUntil;
using corvane::test::TempFolder;

namespace
{
bool jackServerConfigured()
{
    return std::getenv ("JACK_DEFAULT_SERVER") != nullptr;
}

/** Records every warning box instead of showing it. */
struct AlertRecorder
{
    AlertRecorder()
    {
        corvane::alerts::setHandler ([this] (const corvane::alerts::Request& r) {
            requests.push_back (r);
            return 0;
        });
        corvane::alerts::setWithdrawHandler ([this] (const juce::String& title) { withdrawn.add (title); });
    }
    ~AlertRecorder()
    {
        corvane::alerts::setHandler ({});
        corvane::alerts::setWithdrawHandler ({});
    }
    std::vector<corvane::alerts::Request> requests;
    juce::StringArray withdrawn; // titles whose boxes were to close
};

juce::String runCommand (const juce::String& command)
{
    juce::ChildProcess process;
    if (! process.start (command))
        return {};
    return process.readAllProcessOutput();
}

struct Engine
{
    explicit Engine (const juce::File& folder,
                     std::shared_ptr<juce::AudioDeviceManager> m = std::make_shared<corvane::TunerDeviceManager>())
        : config (std::make_shared<xmlCorvaneConfig> (folder)),
          manager (std::move (m)),
          engine (std::make_shared<corvane::TunerEngine> (config, manager, folder)),
          notices (std::make_unique<EngineNotices> (engine, [this] { ++programEndsAsked; }))
    {}
    ~Engine() { notices.reset(); }

    std::shared_ptr<xmlCorvaneConfig> config;
    std::shared_ptr<juce::AudioDeviceManager> manager;
    std::shared_ptr<corvane::TunerEngine> engine;
    /** The shell's side: the engine's warnings become (recorded) warning boxes. */
    std::unique_ptr<EngineNotices> notices;
    /** How often the shell was asked to end the program (a warning that ends it, once read). */
    int programEndsAsked = 0;
};
/** Tests that need the private JACK server; each gets its own settings folder
    and records the warning boxes. */
class EngineOnJack : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! jackServerConfigured())
            GTEST_SKIP() << "needs the JACK dummy server that ./corvane.sh test starts";
    }

    TempFolder home;
    const juce::File folder = home / "corvane";
    AlertRecorder alerts;
};
} // namespace

TEST_F (EngineOnJack, FirstStartOpensTheServerAndWritesTheDeviceState)
{
    Engine e (folder);

    ASSERT_TRUE (e.engine->setupAudio());
    EXPECT_TRUE (alerts.requests.empty());
    EXPECT_EQ (e.manager->getCurrentAudioDeviceType(), "JACK");
    ASSERT_NE (e.manager->getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (e.manager->getCurrentAudioDevice()->getCurrentSampleRate(), 48000.0);
    EXPECT_EQ (e.engine->getAudioSampleRate(), 48000.0);
    EXPECT_EQ (e.engine->getAnalysis().signalPath.getAnalysisRate(), 750.0);

    auto state = juce::XmlDocument::parse (folder.getChildFile ("audioState.Xml"));
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getTagName(), "DEVICESETUP");
    EXPECT_EQ (state->getStringAttribute ("deviceType"), "JACK");

    EXPECT_TRUE (e.engine->isAnalysisThreadRunning());
    EXPECT_EQ (e.engine->getAnalysisThreadName(), "Tune_Spectrogram_Drawings");

    // The device runs in real time: analysis passes follow (about 2.9 a second).
    EXPECT_TRUE (pumpUntil ([&] { return e.engine->getPassCount() >= 2; }, 5000));

    // Players find the tuner's ports under its own name.
    EXPECT_TRUE (runCommand ("jack_lsp").contains ("Corvane:in_1"));

    e.engine.reset();
    EXPECT_FALSE (runCommand ("jack_lsp").contains ("Corvane:in_1"));
}

TEST_F (EngineOnJack, SecondStartReusesTheSavedState)
{
    {
        Engine first (folder);
        ASSERT_TRUE (first.engine->setupAudio());
    }
    const auto saved = folder.getChildFile ("audioState.Xml").loadFileAsString();
    ASSERT_TRUE (saved.contains ("JACK"));
    // A kill during the first run's save left its temporary; another copy of the
    // program is saving right now.
    const auto stateFile = folder.getChildFile ("audioState.Xml");
    const auto stale = juce::TemporaryFile (stateFile).getFile(), beingWritten = juce::TemporaryFile (stateFile).getFile();
    stale.replaceWithText (saved);
    stale.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1));
    beingWritten.replaceWithText (saved);

    Engine second (folder);
    ASSERT_TRUE (second.engine->setupAudio());
    EXPECT_FALSE (stale.exists()) << "a stale temporary left for good";
    EXPECT_TRUE (beingWritten.exists());
    EXPECT_EQ (second.manager->getCurrentAudioDeviceType(), "JACK");
    // Block size and rate come from the open device (its change messages were
    // sent before the engine listened).
    EXPECT_EQ (second.engine->getAudioBufferSize(), 512);
    EXPECT_EQ (second.engine->getAudioSampleRate(), 48000.0);
    EXPECT_EQ (folder.getChildFile ("audioState.Xml").loadFileAsString(), saved);
    EXPECT_TRUE (alerts.requests.empty());
}

TEST_F (EngineOnJack, RefusesAnUnsupportedRateWithItsMessage)
{
    Engine e (folder);
    ASSERT_TRUE (e.engine->setupAudio());

    e.engine->prepareToPlay (512, 22050.0);
    ASSERT_TRUE (pumpUntil ([&] { return ! alerts.requests.empty(); }, 2000));
    EXPECT_EQ (alerts.requests[0].title, "Illegal sample rate");
    EXPECT_EQ (alerts.requests[0].message, "Illegal sample rate: 22050");
    EXPECT_EQ (alerts.requests[0].buttons, juce::StringArray ({ "OK", "Cancel" }));
    EXPECT_EQ (e.engine->getAnalysis().signalPath.getAnalysisRate(), 750.0);
    EXPECT_FALSE (e.engine->setSampleRate (22050.0));
}

TEST_F (EngineOnJack, ARefusedRateIsReportedOnce)
{
    Engine e (folder);
    ASSERT_TRUE (e.engine->setupAudio());

    // A device start calls prepareToPlay several times.
    for (int i = 0; i < 3; ++i)
        e.engine->prepareToPlay (512, 22050.0);
    ASSERT_TRUE (pumpUntil ([&] { return ! alerts.requests.empty(); }, 2000));
    ASSERT_TRUE (corvane::test::drainMessages()); // a second box would be posted by now
    ASSERT_TRUE (corvane::test::drainMessages());
    EXPECT_EQ (alerts.requests.size(), 1u);

    // After a supported rate, the same refusal is news again.
    e.engine->prepareToPlay (512, 48000.0);
    e.engine->prepareToPlay (512, 22050.0);
    ASSERT_TRUE (pumpUntil ([&] { return alerts.requests.size() >= 2u; }, 2000));
    ASSERT_TRUE (corvane::test::drainMessages());
    ASSERT_TRUE (corvane::test::drainMessages());
    EXPECT_EQ (alerts.requests.size(), 2u);
}

TEST_F (EngineOnJack, ADeviceThatStopsIsReportedOnceAndReopenedWhenBack)
{
    corvane::test::PrivateJackServer server;
    ASSERT_TRUE (server.start());

    Engine e (folder);
    ASSERT_TRUE (e.engine->setupAudio());
    ASSERT_TRUE (pumpUntil ([&] { return e.engine->getPassCount() >= 2; }, 5000));
    const auto goodState = folder.getChildFile ("audioState.Xml").loadFileAsString();
    ASSERT_TRUE (goodState.contains ("48000"));

    server.stop();
    ASSERT_TRUE (pumpUntil ([&] { return ! alerts.requests.empty(); }, 5000)) << "nobody was told";
    EXPECT_EQ (alerts.requests[0].title, "Audio device stopped");
    EXPECT_EQ (folder.getChildFile ("audioState.Xml").loadFileAsString(), goodState);
    EXPECT_TRUE (alerts.withdrawn.isEmpty()) << "withdrawn while the device is away";

    ASSERT_TRUE (server.start());
    const int passesBefore = e.engine->getPassCount();
    EXPECT_TRUE (pumpUntil ([&] { return e.engine->getPassCount() >= passesBefore + 2; }, 10000)) << "the tuner stays frozen";
    EXPECT_EQ (alerts.requests.size(), 1u) << "told more than once in the outage";
    // Its box must not stay over the window once the tuner reads again.
    EXPECT_EQ (alerts.withdrawn, juce::StringArray ("Audio device stopped"));
    EXPECT_EQ (folder.getChildFile ("audioState.Xml").loadFileAsString(), goodState);
    e.engine.reset();
}

namespace
{
/** Entries of one of this process's folders in /proc ("fd", "task"). */
int procEntries (const char* folder)
{
    return juce::File ("/proc/self")
        .getChildFile (folder)
        .getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles);
}

/** What this process holds of its sound servers. */
struct HeldResources
{
    int clients = corvane::JackLibrary::get()->clientsOpen();
    int descriptors = procEntries ("fd");
    int threads = procEntries ("task");

    /** At most `slack` descriptors and threads more than `before`, and not one client more. */
    bool within (const HeldResources& before, int slack) const
    {
        return clients <= before.clients && descriptors <= before.descriptors + slack && threads <= before.threads + slack;
    }
};

std::ostream& operator<< (std::ostream& out, const HeldResources& r)
{
    return out << r.clients << " JACK clients, " << r.descriptors << " descriptors, " << r.threads << " threads";
}
} // namespace

TEST_F (EngineOnJack, ServerRestartsLeaveNoClientBehind)
{
    // A tuner left running meets many restarts of its sound server. After each,
    // the device watch opens a new client; the one whose server went away must be
    // closed (the framework's JACK device forgot it: a client per restart, with
    // PipeWire's JACK 15 descriptors and 2 threads each).
    constexpr int restarts = 6;
    constexpr int slack = 2; // descriptors or threads that come and go with other work (a process started and waited for)
    corvane::test::PrivateJackServer server;
    ASSERT_TRUE (server.start());
    const int clientsBefore = HeldResources().clients; // of other tests, if any
    Engine e (folder);
    ASSERT_TRUE (e.engine->setupAudio());
    ASSERT_NE (dynamic_cast<corvane::JackDevice*> (e.manager->getCurrentAudioDevice()), nullptr)
        << "\"JACK\" is not the tuner's own device type";
    const auto& watch = e.engine->getDeviceWatch();

    std::optional<HeldResources> baseline; // once a first restart has run whatever runs only once
    for (int restart = 1; restart <= restarts; ++restart)
    {
        SCOPED_TRACE ("restart " + std::to_string (restart));
        server.stop();
        ASSERT_TRUE (pumpUntil ([&] { return watch.isDeviceLost(); }, 5000)) << "the outage went unnoticed";
        ASSERT_TRUE (server.start());
        ASSERT_TRUE (pumpUntil ([&] { return ! watch.isDeviceLost(); }, 10000)) << "the device was not reopened";
        const int passes = e.engine->getPassCount();
        ASSERT_TRUE (pumpUntil ([&] { return e.engine->getPassCount() >= passes + 2; }, 10000)) << "the tuner stays frozen";

        if (! baseline)
        {
            baseline = HeldResources();
            EXPECT_EQ (baseline->clients, clientsBefore + 1) << "more than the device's own client is open";
            continue;
        }
        HeldResources now;
        EXPECT_TRUE (pumpUntil ([&] { return (now = HeldResources()).within (*baseline, slack); }, 5000))
            << "after the first restart: " << *baseline << "; now: " << now;
    }
    EXPECT_FALSE (alerts.requests.empty());
    e.engine.reset();
    EXPECT_TRUE (pumpUntil ([&] { return HeldResources().clients == clientsBefore; })) << "the device's client outlived the engine";
}

namespace
{
/** Counts the device's blocks (added after the engine, so a block is counted once
    the engine has processed it). */
struct BlockCounter : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        for (int i = 0; i < numOutputs; ++i)
            if (outputs[i] != nullptr)
                juce::FloatVectorOperations::clear (outputs[i], numSamples);
        ++blocks;
    }
    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

    /** Polls, without running the message loop, until `n` more blocks went by. */
    bool waitForBlocks (int n)
    {
        const int target = blocks.load() + n;
        const auto end = juce::Time::getMillisecondCounter() + 2000;
        while (blocks.load() < target && juce::Time::getMillisecondCounter() < end)
            std::this_thread::yield();
        return blocks.load() >= target;
    }

    std::atomic<int> blocks { 0 };
};
} // namespace

TEST_F (EngineOnJack, AnalysisKeepsUpThroughRepeatedReconfiguration)
{
    // The message thread reshapes the analysis (shown range, spectrum on and off,
    // frame length, tuning) over and over while the device hands over frames. A
    // frame ends every fourth block and each change comes right after a block, so
    // many come while the analysis thread has seen a frame ready and waits for
    // analysisLock, or runs its pass. The change restarts the frame and rebuilds
    // the banks; a pass that went ahead on the old frame anyway would read a bank
    // while the audio thread hands it over and fills it again (ThreadSanitizer
    // reports that and ends the run). Every change must be followed by passes again.
    BlockCounter device; // outlives the engine and its device
    Engine e (folder);
    ASSERT_TRUE (e.engine->setupAudio());
    auto& engine = *e.engine;
    e.manager->addAudioCallback (&device);

    // 32-sample frames, the shortest the panel offers: at 48 kHz in 512-sample
    // blocks (8 analysis samples each) a frame ends every fourth block.
    engine.setFftOrder (5);
    ASSERT_TRUE (pumpUntil ([&] { return engine.getPassCount() >= 1; }, 5000));

    const int ranges[][2] = { { 60, 375 }, { 69, 343 }, { 75, 300 }, { 100, 360 }, { 65, 200 } };
    const char* const tunings[] = { "Drop D", "Standard", "Drop C", "Open G" };
    int changesWithoutFollowingPass = 0;
    for (int change = 0; change < 120; ++change)
    {
        ASSERT_TRUE (device.waitForBlocks (1 + change % 4)); // each change at another point of the frame

        const auto& range = ranges[change % 5];
        ASSERT_TRUE (engine.setShownFrequencyRange (range[0], range[1]));
        engine.setSpectrumEnabled (change % 3 != 0);
        engine.setFftOrder (5);
        auto tuning = engine.getTuningSettings();
        tuning.tuning = *corvane::Tuning::preset (tunings[change % 4]);
        ASSERT_TRUE (engine.setTuningSettings (tuning).isEmpty());
        ASSERT_TRUE (device.waitForBlocks (3)); // the restarted frame ends in the next block

        const int passes = engine.getPassCount();
        if (! pumpUntil ([&] { return engine.getPassCount() > passes; }, 3000))
            ++changesWithoutFollowingPass;
    }
    EXPECT_EQ (changesWithoutFollowingPass, 0);

    // The last settings hold, and frames still flow into passes at their pace.
    ASSERT_TRUE (engine.setShownFrequencyRange (69, 343));
    engine.setSpectrumEnabled (true);
    engine.setFftOrder (6);
    EXPECT_EQ (engine.getLowestShownHz(), 69);
    EXPECT_EQ (engine.getHighestShownHz(), 343);
    EXPECT_TRUE (engine.isSpectrumEnabled());
    EXPECT_EQ (engine.getFftOrder(), 6);

    const int passesAfter = engine.getPassCount();
    EXPECT_TRUE (pumpUntil ([&] { return engine.getPassCount() >= passesAfter + 5; }, 5000))
        << "passes stalled after the changes: " << engine.getPassCount() - passesAfter << " in 5 s";
}

TEST (Engine, WithoutAnyDeviceSaysSoAndGivesUp)
{
    TempFolder home;
    AlertRecorder alerts;
    Engine e (home / "corvane", std::make_shared<NoDeviceManager>());

    // The engine returns before any listener hears of it (a box's own loop
    // never runs inside its call); the box comes from the message loop, and the
    // shell, not the engine, ends the program once it was read.
    struct WarningsHeard : corvane::EngineListener
    {
        void engineWarning (const corvane::EngineWarning&) override { ++heard; }
        int heard = 0;
    } listener;
    e.engine->addListener (&listener);
    EXPECT_FALSE (e.engine->setupAudio());
    EXPECT_EQ (listener.heard, 0) << "a listener was told inside the engine's call";
    EXPECT_TRUE (alerts.requests.empty()) << "shown inside the engine's call";
    EXPECT_EQ (e.programEndsAsked, 0);
    ASSERT_TRUE (pumpUntil ([&] { return e.programEndsAsked > 0; }, 2000));
    ASSERT_EQ (alerts.requests.size(), 1u);
    EXPECT_EQ (alerts.requests[0].title, "Found no usable audio device!");
    EXPECT_EQ (alerts.requests[0].message, "Try to connect another\naudio device");
    EXPECT_EQ (alerts.requests[0].buttons, juce::StringArray ({ "Quit" }));
    EXPECT_EQ (e.programEndsAsked, 1);
    EXPECT_EQ (listener.heard, 1);
    e.engine->removeListener (&listener);
    EXPECT_FALSE (e.engine->isAnalysisThreadRunning());
    EXPECT_FALSE ((home / "corvane").getChildFile ("audioState.Xml").exists());
}

TEST (EngineNotices, ShowWarningsFromMessagesOfTheirOwnAndEndTheProgramOnlyWhenAWarningSaysSo)
{
    // The engine tells its listeners from its own update: a box shown right
    // there would run its loop inside the engine. Each box waits for a message
    // of its own, in the order told; only a warning that ends the program ends
    // it, after its box.
    AlertRecorder alerts;
    int programEndsAsked = 0;
    EngineNotices notices ({}, [&] {
        EXPECT_EQ (alerts.requests.size(), 3u) << "the program ended before its warning was shown";
        ++programEndsAsked;
    });
    notices.engineWarning ({ "Illegal sample rate", "Illegal sample rate: 22050", { "OK", "Cancel" } });
    notices.engineWarning ({ "Audio device stopped", "gone", { "OK" } });
    notices.engineWarning ({ "Found no usable audio device!", "none", { "Quit" }, true });
    EXPECT_TRUE (alerts.requests.empty()) << "a box was shown inside the call that told it";
    ASSERT_TRUE (pumpUntil ([&] { return programEndsAsked > 0; }, 2000));
    ASSERT_EQ (alerts.requests.size(), 3u);
    EXPECT_EQ (alerts.requests[0].title, "Illegal sample rate");
    EXPECT_EQ (alerts.requests[1].title, "Audio device stopped");
    EXPECT_EQ (alerts.requests[2].title, "Found no usable audio device!");
    ASSERT_TRUE (corvane::test::drainMessages());
    EXPECT_EQ (programEndsAsked, 1);
}

TEST (Engine, AdaptiveModeAndTypedThresholdsAreStored)
{
    TempFolder home;
    Engine e (home / "corvane", std::make_shared<NoDeviceManager>());
    e.engine->setSampleRate (48000.0);
    auto* display = e.config->getDisplayControl();

    e.engine->setAdaptiveThreshold (true);
    EXPECT_TRUE (e.engine->isAdaptive());
    EXPECT_EQ (display->getDoubleAttribute ("globalThresholdForShowing"), -2.0);

    e.engine->setThresholdForAllStrings (0.25);
    EXPECT_FALSE (e.engine->isAdaptive());
    EXPECT_EQ (display->getDoubleAttribute ("globalThresholdForShowing"), 0.25) << "the typed value for every string";

    // Leaving adaptive mode stores what the strings held, and marks them as kept.
    e.engine->setAdaptiveThreshold (true);
    e.engine->setAdaptiveThreshold (false);
    EXPECT_EQ (display->getDoubleAttribute ("globalThresholdForShowing"), -3.0);
    EXPECT_EQ (display->getDoubleAttribute ("E2threshold"), 0.25);

    ASSERT_TRUE (e.config->flush());
    auto reread = juce::XmlDocument::parse (e.config->getConfigFile());
    EXPECT_EQ (reread->getChildByName ("DISPLAYCONTROL")->getDoubleAttribute ("B3threshold"), 0.25);
    EXPECT_EQ (reread->getChildByName ("DISPLAYCONTROL")->getDoubleAttribute ("globalThresholdForShowing"), -3.0);
}

TEST (Engine, FollowsTheStoredLevelsAndHumFilterWithoutAnyPanel)
{
    // The settings a user left: input monitored at half gain, output muted, 50 Hz
    // notch. The engine applies them itself at its start, with no tab built.
    TempFolder home;
    {
        xmlCorvaneConfig earlier (home / "corvane");
        earlier.getSoundControl()->setAttribute ("muteInput", 0);
        earlier.getSoundControl()->setAttribute ("inputGain", 0.5);
        earlier.getSoundControl()->setAttribute ("muteOutput", 1);
        earlier.getSoundControl()->setAttribute ("muteStrings", 1);
        earlier.getSoundControl()->setAttribute ("stringGain", 0.3);
        earlier.getAudioControl()->setAttribute ("use50HzFilter", 1);
        ASSERT_TRUE (earlier.save());
    }
    Engine e (home / "corvane", std::make_shared<NoDeviceManager>());
    ASSERT_TRUE (e.engine->setSampleRate (48000.0));
    EXPECT_FALSE (e.engine->isInputMuted());
    EXPECT_FLOAT_EQ (e.engine->getInputGain(), 0.5f);
    EXPECT_TRUE (e.engine->isOutputMuted());
    EXPECT_EQ (e.engine->getHumFilterHz(), 50);
    // A level stored muted starts silent, so that unmuting fades the tones in
    // from nothing rather than from full level before the stored gain applies.
    EXPECT_TRUE (e.engine->getTones().areStringsMuted());
    EXPECT_FLOAT_EQ (e.engine->getTones().stringGain.load(), 0.0f);

    // Later changes reach it from whoever writes the section.
    corvane::SettingsSection sound (e.config, "SOUNDCONTROL", "the test");
    corvane::SettingsSection audio (e.config, "AUDIOCONTROL", "the test");
    sound.write ("muteOutput", false);
    sound.write ("inputGain", 0.25);
    sound.write ("muteStrings", false);
    audio.write ("use60HzFilter", true);
    EXPECT_FLOAT_EQ (e.engine->getTones().stringGain.load(), 0.3f);
    EXPECT_FALSE (e.engine->isOutputMuted());
    EXPECT_FLOAT_EQ (e.engine->getInputGain(), 0.25f);
    EXPECT_EQ (e.engine->getHumFilterHz(), 60) << "both on: 60 Hz wins";
    audio.write ("use60HzFilter", false);
    audio.write ("use50HzFilter", false);
    EXPECT_EQ (e.engine->getHumFilterHz(), 0);
}

TEST (Engine, BackgroundMeasurementStoresPerStringThresholds)
{
    TempFolder home;
    Engine e (home / "corvane", std::make_shared<NoDeviceManager>());
    ASSERT_TRUE (e.engine->setSampleRate (48000.0));
    e.engine->setFftOrder (5); // 32-sample frames keep the test short

    e.engine->startBackgroundMeasurement();
    auto window = e.notices->getCalibrationProgressWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getMessage(), "Measuring background sound...");
    EXPECT_TRUE (e.engine->isMeasuringBackground());

    // Quiet background noise, fed as the device would, one pass per frame.
    juce::Random random (42);
    juce::AudioBuffer<float> buffer (1, 512);
    int passes = 0;
    while (e.engine->isMeasuringBackground() && passes < 200)
    {
        for (int i = 0; i < 512; ++i)
            buffer.setSample (0, i, 0.01f * (random.nextFloat() - 0.5f));
        e.engine->getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, 512));
        if (e.engine->processReadyFrame())
            ++passes;
    }
    EXPECT_EQ (passes, 100);
    EXPECT_EQ (e.engine->getBackgroundProgress(), 1.0f);

    // The pass hands the result over; the message thread stores it and closes the window.
    EXPECT_FALSE (window->finishRequested.load()) << "the result is stored on the message thread, not in the pass";
    ASSERT_TRUE (pumpUntil ([&] { return window->finishRequested.load(); }, 5000));

    ASSERT_TRUE (e.config->flush());
    auto stored = juce::XmlDocument::parse (e.config->getConfigFile());
    auto* display = stored->getChildByName ("DISPLAYCONTROL");
    EXPECT_EQ (display->getDoubleAttribute ("globalThresholdForShowing"), -1.0);
    const auto& states = e.engine->getAnalysis().evaluator.stringStates;
    for (int i = 0; i < corvane::numStrings; ++i)
    {
        const auto key = juce::String (corvane::stringNames[i]) + "threshold";
        EXPECT_GT (display->getDoubleAttribute (key), 0.0) << key;
        EXPECT_EQ (display->getDoubleAttribute (key), (double) states[(size_t) i].threshold) << key; // exact round trip
    }

    // A restart reads the measured thresholds back.
    e.engine->buildStringStates();
    EXPECT_EQ ((double) e.engine->getAnalysis().evaluator.stringStates[2].threshold, display->getDoubleAttribute ("D3threshold"));
}

TEST_F (EngineOnJack, AnalysisPassesGoOnWhileTheMessageThreadIsBusy)
{
    Engine e (folder);
    ASSERT_TRUE (e.engine->setupAudio());
    ASSERT_TRUE (pumpUntil ([&] { return e.engine->getPassCount() >= 1; }, 5000));

    // The message thread does something long (here: this loop, which never
    // runs the message loop): the analysis must not wait for it.
    const int before = e.engine->getPassCount();
    const auto end = juce::Time::getMillisecondCounter() + 5000;
    while (e.engine->getPassCount() < before + 3 && juce::Time::getMillisecondCounter() < end)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    EXPECT_GE (e.engine->getPassCount(), before + 3) << "the analysis waited for the message thread";

    // What those passes found is waiting for the Tune tab, whole: the newest pass.
    tuneComponent view (*e.engine);
    ASSERT_TRUE (view.showNewestSnapshot());
    EXPECT_GE (view.getShownPass(), before + 3);
    EXPECT_LE (view.getShownPass(), e.engine->getPassCount());
}

TEST (Engine, TheTuneTabDrawsEachNewPassOnceAndSkipsToTheNewest)
{
    TempFolder home;
    Engine e (home / "corvane", std::make_shared<NoDeviceManager>());
    ASSERT_TRUE (e.engine->setSampleRate (48000.0));
    tuneComponent view (*e.engine);
    EXPECT_FALSE (view.showNewestSnapshot()) << "no pass yet";

    // A G3 string (196 Hz) played into the input, one pass per frame.
    juce::AudioBuffer<float> buffer (1, 512);
    double phase = 0.0;
    const auto runPasses = [&] (int wanted) {
        int passes = 0;
        while (passes < wanted)
        {
            for (int i = 0; i < 512; ++i, phase += 2.0 * juce::MathConstants<double>::pi * 196.0 / 48000.0)
                buffer.setSample (0, i, 0.3f * (float) std::sin (phase));
            e.engine->getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, 512));
            passes += e.engine->processReadyFrame() ? 1 : 0;
        }
    };

    runPasses (1);
    ASSERT_TRUE (view.showNewestSnapshot());
    EXPECT_EQ (view.getShownPass(), 1);
    EXPECT_FALSE (view.showNewestSnapshot()) << "a pass is drawn once";

    runPasses (4);
    ASSERT_TRUE (view.showNewestSnapshot());
    EXPECT_EQ (view.getShownPass(), 5) << "the view skips to the newest pass";

    // The picture shows G3's reading: its arrow in the string's in-tune green.
    const auto& picture = view.getPicture();
    int green = 0;
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            green += picture.getPixelAt (x, y).getARGB() == corvane::TunerPicture::inTuneColour.getARGB() ? 1 : 0;
    EXPECT_GT (green, 200) << "no in-tune reading drawn";
}

TEST (Engine, ReadingsFollowTwentyTimesASecondWhileAStringSoundsAndSilenceRepaintsNothing)
{
    TempFolder home;
    Engine e (home / "corvane", std::make_shared<NoDeviceManager>());
    ASSERT_TRUE (e.engine->setSampleRate (48000.0));
    e.engine->setAdaptiveThreshold (true); // the tuner's default: silence lights no string
    tuneComponent view (*e.engine);

    // Three seconds of a G3 string (196 Hz), then three of silence, in device
    // blocks; after each block the analysis thread's work on waking, then the
    // Tune tab's look for something new.
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    juce::AudioBuffer<float> buffer (1, block);
    double phase = 0.0;
    long lastShownReading = 0;
    std::vector<std::pair<double, long>> shown; // audio time, pass of each snapshot drawn
    for (int b = 0; b * block < (int) (6.0 * rate); ++b)
    {
        const bool tone = b * block < (int) (3.0 * rate);
        for (int i = 0; i < block; ++i, phase += 2.0 * juce::MathConstants<double>::pi * 196.0 / rate)
            buffer.setSample (0, i, tone ? 0.3f * (float) std::sin (phase) : 0.0f);
        e.engine->getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, block));
        e.engine->processWakeUp();
        if (view.showNewestSnapshot())
        {
            const auto* snapshot = view.getShownSnapshot();
            EXPECT_GT (snapshot->reading, lastShownReading);
            lastShownReading = snapshot->reading;
            shown.emplace_back ((b + 1) * block / rate, snapshot->pass);
        }
    }

    int whileSounding = 0, inSilence = 0, passesInSilence = 0;
    long lastPass = 0;
    for (const auto& [time, pass] : shown)
    {
        const bool newPass = pass != lastPass;
        lastPass = pass;
        if (time >= 1.0 && time < 3.0)
            ++whileSounding;
        if (time >= 4.0)
        {
            ++inSilence;
            passesInSilence += newPass ? 1 : 0;
        }
    }
    EXPECT_GE (whileSounding / 2.0, 20.0) << "readings a second while G3 sounds";
    EXPECT_EQ (inSilence, passesInSilence) << "in silence only the passes are drawn";
    EXPECT_GT (passesInSilence, 0);
}
