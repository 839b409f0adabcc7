// The real program window through outages of its JACK server as a user meets
// them: the private JACK dummy server stops for several of the device watch's
// retry periods, comes back, and stops again. After each return the tuner must
// read a tone again, through the input the user had chosen.

#include "app/GlobalEngine.h"
#include "app/Globals.h"
#include "app/corvaneFirstClass.h"
#include "ui/UserAlerts.h"
#include "engine/TunerEngine.h"
#include "panels/tuneComponent.h"
#include "MessageLoop.h"
#include "PrivateJackServer.h"
#include "TestFolders.h"
#include "tools/test-support/TestSignals.h"

#include <gtest/gtest.h>

using corvane::test::pumpUntil;

namespace
{
constexpr double rate = 48000.0;
constexpr const char* stoppedTitle = "Audio device stopped";

/** An outage lasts this many polls of the device watch (several seconds). */
constexpr int outagePolls = 8;

/** The program's settings in a folder of this test's own. */
struct ScopedHome
{
    ScopedHome()
        : previous (juce::SystemStats::getEnvironmentVariable ("HOME", {}))
    {
        setenv ("HOME", folder.folder.getFullPathName().toRawUTF8(), 1);
    }
    ~ScopedHome() { setenv ("HOME", previous.toRawUTF8(), 1); }

    corvane::test::TempFolder folder;
    juce::String previous;
};

/** The program as at its start, with every warning box recorded. */
struct Program
{
    Program()
    {
        corvane::alerts::setHandler ([this] (const corvane::alerts::Request& r) {
            titles.add (r.title);
            return 0;
        });
        globalAudioDeviceManager.reset(); // a fresh manager: new JACK clients talk to the private server
        engineAudioSetupDone = false;
        window = std::make_unique<corvaneFirstClass>();
    }
    ~Program()
    {
        window.reset();
        globalAudioDeviceManager.reset();
        corvane::alerts::setHandler ({});
    }

    corvane::TunerEngine& engine() { return *globalEngine; }
    juce::AudioDeviceManager& manager() { return *globalAudioDeviceManager; }
    int stoppedAlerts() const { return (int) std::count (titles.begin(), titles.end(), juce::String (stoppedTitle)); }

    juce::StringArray titles;
    std::unique_ptr<corvaneFirstClass> window;
};

/** jack-play playing a tone file into one of the tuner's ports, as a guitar's
    signal would arrive. */
struct TonePlayer
{
    TonePlayer (const juce::File& wav, const juce::String& tunerPort)
    {
        // exec: the process started is jack-play itself, ended by its id below.
        started = process.start (juce::StringArray { "sh", "-c", "exec jack-play '" + wav.getFullPathName() + "' > /dev/null 2>&1" });
        juce::String port;
        started = started && pumpUntil ([&] { return (port = playerPort()).isNotEmpty(); }, 10000);
        started = started && corvane::test::succeeds (juce::StringArray { "jack_connect", port, tunerPort });
    }
    ~TonePlayer() { process.kill(); }

    /** The player's output port (the only jack-play on the private server). */
    static juce::String playerPort()
    {
        juce::ChildProcess list;
        if (! list.start ("jack_lsp"))
            return {};
        for (auto& port : juce::StringArray::fromLines (list.readAllProcessOutput()))
            if (port.startsWith ("jack-play-") && port.endsWith (":out_1"))
                return port;
        return {};
    }

    juce::ChildProcess process;
    bool started = false;
};

juce::File writeTone (const juce::File& file, double hz)
{
    const auto samples = corvane::test::sine (hz, rate, 60.0, 0.4);
    juce::AudioBuffer<float> buffer (1, (int) samples.size());
    buffer.copyFrom (0, 0, samples.data(), (int) samples.size());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), rate, 1, 16, {}, 0));
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    return file;
}

/** The Tune tab shows the string's reading at `hz` (a pass of the running
    analysis detected it there). Read from what the tab drew, on the message
    thread: the analysis thread's own records are its alone. */
bool reads (const corvaneFirstClass& window, int string, double hz)
{
    const auto* view = dynamic_cast<const tuneComponent*> (window.getTabs()->getTabContentComponent (0));
    const auto* shown = view != nullptr ? view->getShownSnapshot() : nullptr;
    if (shown == nullptr || (size_t) string >= shown->strings.size())
        return false;
    const auto& state = shown->strings[(size_t) string];
    return state.detected && std::abs ((double) state.best.frequency - hz) < 0.15;
}

/** The program started on the private JACK server, in a settings folder of its own. */
class DeviceLoss : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv ("JACK_DEFAULT_SERVER") == nullptr || std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display and JACK (./corvane.sh test provides both)";
        ASSERT_TRUE (server.start());
        program = std::make_unique<Program>();
        ASSERT_NE (program->manager().getCurrentAudioDevice(), nullptr);
        ASSERT_EQ (program->manager().getCurrentAudioDeviceType(), "JACK");
    }
    void TearDown() override { program.reset(); } // before the server and the folder go

    corvane::test::PrivateJackServer server;
    ScopedHome home;
    std::unique_ptr<Program> program;
};
} // namespace

TEST_F (DeviceLoss, TheTunerComesBackAfterEachLongOutageWithTheChosenInput)
{
    const auto tones = home.folder / "tones";
    tones.createDirectory();
    auto& manager = program->manager();

    // The user's choice in the Audio Control tab, unlike the first start's
    // defaults: the guitar on the second input, and both outputs.
    auto chosen = manager.getAudioDeviceSetup();
    chosen.useDefaultInputChannels = chosen.useDefaultOutputChannels = false;
    chosen.inputChannels.clear();
    chosen.inputChannels.setBit (1);
    chosen.outputChannels.clear();
    chosen.outputChannels.setRange (0, 2, true);
    ASSERT_EQ (manager.setAudioDeviceSetup (chosen, true), "");
    const auto stateFile = xmlCorvaneConfig::defaultFolder().getChildFile ("audioState.Xml");
    ASSERT_TRUE (pumpUntil ([&] { return stateFile.loadFileAsString().contains ("audioDeviceInChans=\"10\""); }));
    const auto chosenState = stateFile.loadFileAsString();

    struct Phase
    {
        const char* name;
        int string;
        double hz;
    };
    const Phase phases[] = { { "before any outage", 0, 82.3 },
                             { "after the first outage", 1, 110.4 },
                             { "after the second outage", 2, 146.5 } };
    int outages = 0;
    for (const auto& phase : phases)
    {
        SCOPED_TRACE (phase.name);
        if (outages > 0)
        {
            // The server has been gone for several retry periods: it returns, and
            // the tuner with it, on the set-up the user had chosen.
            ASSERT_TRUE (server.start());
            ASSERT_TRUE (pumpUntil ([&] { return ! globalEngine->getDeviceWatch().isDeviceLost(); }, 10000)) << "the tuner stays off";
            auto* device = manager.getCurrentAudioDevice();
            ASSERT_NE (device, nullptr);
            EXPECT_EQ (device->getActiveInputChannels().toString (2), "10") << "reopened another input";
            EXPECT_EQ (device->getActiveOutputChannels().toString (2), "11");
            EXPECT_EQ (device->getCurrentSampleRate(), rate);
            EXPECT_EQ (device->getCurrentBufferSizeSamples(), chosen.bufferSize);
            EXPECT_EQ (stateFile.loadFileAsString(), chosenState);
        }

        // The tuner reads a new string's tone on the chosen input (a reading kept
        // from before an outage is another string's).
        TonePlayer player (writeTone (tones.getChildFile (juce::String (phase.hz) + ".wav"), phase.hz), "Corvane:in_2");
        ASSERT_TRUE (player.started) << "jack-play did not play into Corvane:in_2";
        EXPECT_TRUE (pumpUntil ([&] { return reads (*program->window, phase.string, phase.hz); }, 20000))
            << "string " << phase.string << " not read at " << juce::String (phase.hz, 1) << " Hz";

        if (outages == 2)
            break;

        // An outage of several retry periods, noticed and reported once.
        server.stop();
        ++outages;
        ASSERT_TRUE (pumpUntil ([&] { return program->stoppedAlerts() == outages; }, 10000)) << "outage " << outages << " went unnoticed";
        const auto& watch = program->engine().getDeviceWatch();
        ASSERT_TRUE (pumpUntil ([&] { return watch.getPollsWhileLost() >= outagePolls; }, 30000));
        EXPECT_EQ (program->stoppedAlerts(), outages) << "told more than once in an outage";
    }
    EXPECT_EQ (program->stoppedAlerts(), 2);
}

TEST_F (DeviceLoss, NoneChosenDuringAnOutageEndsTheWait)
{
    auto& manager = program->manager();
    const auto& watch = program->engine().getDeviceWatch();

    server.stop();
    ASSERT_TRUE (pumpUntil ([&] { return watch.isDeviceLost() && watch.getPollsWhileLost() >= 2; }, 10000));

    // "<< none >>" in the selector's input and output lists.
    auto none = manager.getAudioDeviceSetup();
    none.inputDeviceName.clear();
    none.outputDeviceName.clear();
    manager.setAudioDeviceSetup (none, true);
    ASSERT_TRUE (pumpUntil ([&] { return ! watch.isDeviceLost(); }, 5000)) << "the wait goes on";

    // The server returns: the device stays closed as chosen, for several polls.
    ASSERT_TRUE (server.start());
    EXPECT_FALSE (pumpUntil ([&] { return manager.getCurrentAudioDevice() != nullptr; }, 4 * corvane::DeviceWatch::pollMilliseconds));
    EXPECT_FALSE (watch.isDeviceLost());
}
