// The Audio Control panel: the hum-filter choices, what they store and what the
// engine then hears, the layout below the device selector, and settings without
// their section.

#include "app/GlobalEngine.h"
#include "app/Globals.h"
#include "engine/TunerDeviceManager.h"
#include "engine/TunerEngine.h"
#include "panels/zorAudioControlComponent.h"
#include "MessageLoop.h"
#include "NoDeviceManager.h"
#include "PrivateJackServer.h"
#include "TestFolders.h"
#include "tools/test-support/TestSignals.h"

#include <gtest/gtest.h>

namespace
{
/** The panel as the main window builds it, on an engine without a device. */
struct AudioPanelFixture
{
    explicit AudioPanelFixture (const std::function<void (juce::XmlElement&)>& settings = {}, bool usableFolder = true)
    {
        const auto folder = usableFolder ? home / "corvane" : (home / "a-file").getChildFile ("corvane");
        if (! usableFolder)
            (home / "a-file").replaceWithText ("a file where the settings folder would go");
        config = std::make_shared<xmlCorvaneConfig> (folder);
        if (settings && config->getAudioControl() != nullptr)
            settings (*config->getAudioControl());
        globalAudioDeviceManager = std::make_shared<corvane::test::NoDeviceManager>();
        globalEngine = std::make_shared<corvane::TunerEngine> (config, globalAudioDeviceManager, home / "corvane");
        globalEngine->setSampleRate (48000.0);
        panel = std::make_shared<zorAudioControlComponent> (config, std::make_shared<zorLookAndFeel>(), globalAudioDeviceManager);
    }

    ~AudioPanelFixture()
    {
        panel.reset();
        globalEngine.reset();
        globalAudioDeviceManager.reset();
    }

    juce::String stored (const char* key) const
    {
        config->flush(); // what the writer thread was handed
        auto xml = juce::XmlDocument::parse (config->getConfigFile());
        return xml != nullptr ? xml->getChildByName ("AUDIOCONTROL")->getStringAttribute (key) : juce::String();
    }

    corvane::TunerEngine& engine() { return *globalEngine; }

    /** A second of `signal` through the engine's callback; the strongest A2
        candidate of the last analysis pass. */
    long double a2Reading (const std::vector<float>& signal)
    {
        juce::AudioBuffer<float> buffer (1, 512);
        for (size_t start = 0; start + 512 <= signal.size(); start += 512)
        {
            buffer.copyFrom (0, 0, signal.data() + start, 512);
            engine().getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, 512));
            engine().processReadyFrame();
        }
        return engine().getAnalysis().evaluator.stringStates[1].best.frequency;
    }

    corvane::test::TempFolder home;
    std::shared_ptr<xmlCorvaneConfig> config;
    std::shared_ptr<zorAudioControlComponent> panel;
};

void click (juce::ToggleButton& toggle, bool on)
{
    toggle.setToggleState (on, juce::sendNotificationSync);
}
} // namespace

TEST (AudioControlPanel, TheHumChoicesExcludeEachOtherAndAreStored)
{
    AudioPanelFixture f;
    auto& p = *f.panel;
    ASSERT_EQ (f.engine().getHumFilterHz(), 0);

    click (p.use50HzToggle, true);
    EXPECT_EQ (f.engine().getHumFilterHz(), 50);
    EXPECT_EQ (f.stored ("use50HzFilter"), "1");

    // 60 Hz while 50 Hz is on: 50 Hz goes off, in the panel, the engine and the file.
    click (p.use60HzToggle, true);
    EXPECT_FALSE (p.use50HzToggle.getToggleState());
    EXPECT_EQ (f.engine().getHumFilterHz(), 60);
    EXPECT_EQ (f.stored ("use50HzFilter"), "0");
    EXPECT_EQ (f.stored ("use60HzFilter"), "1");
    EXPECT_EQ (f.engine().getAnalysis().signalPath.getDeviceRate(), 48000);

    // The active filter off: no hum filter at all.
    click (p.use60HzToggle, false);
    EXPECT_EQ (f.engine().getHumFilterHz(), 0);
    EXPECT_EQ (f.stored ("use60HzFilter"), "0");
}

TEST (AudioControlPanel, TheStringIsReadCorrectlyOnceTheMatchingNotchIsSwitchedOn)
{
    // Strong hum whose 2nd harmonic (100 or 120 Hz) lies in A2's range, and a
    // quieter A2 at 110.4 Hz. The other mains' notch is on first (the panel
    // restored it, or the player tried it): the hum still wins. Choosing the
    // matching one must replace it in the engine, not only in the panel.
    for (int mains : { 50, 60 })
    {
        SCOPED_TRACE (juce::String (mains) + " Hz hum");
        AudioPanelFixture f;
        auto& matching = mains == 50 ? f.panel->use50HzToggle : f.panel->use60HzToggle;
        auto& other = mains == 50 ? f.panel->use60HzToggle : f.panel->use50HzToggle;
        auto signal = corvane::test::hum (mains, 48000, 3.0, -6.0);
        corvane::test::mixInto (signal, corvane::test::sine (110.4, 48000, 3.0, corvane::test::fromDbfs (-30)));

        EXPECT_NEAR ((double) f.a2Reading (signal), 2.0 * mains, 0.15) << "the hum wins without the notch";
        click (other, true);
        EXPECT_NEAR ((double) f.a2Reading (signal), 2.0 * mains, 0.15) << "the hum wins with the other notch";

        click (matching, true);
        EXPECT_FALSE (other.getToggleState());
        EXPECT_EQ (f.engine().getHumFilterHz(), mains);
        EXPECT_NEAR ((double) f.a2Reading (signal), 110.4, 0.05) << "the notch the panel shows is not the one running";
        EXPECT_EQ (f.stored (mains == 50 ? "use50HzFilter" : "use60HzFilter"), "1");
        EXPECT_EQ (f.stored (mains == 50 ? "use60HzFilter" : "use50HzFilter"), "0");
    }
}

TEST (AudioControlPanel, StoredChoicesAreRestoredAndBothOnEndsAt60Hz)
{
    AudioPanelFixture f ([] (juce::XmlElement& audio) {
        audio.setAttribute ("use50HzFilter", 1);
        audio.setAttribute ("use60HzFilter", 1);
    });
    EXPECT_TRUE (f.panel->use50HzToggle.getToggleState());
    EXPECT_TRUE (f.panel->use60HzToggle.getToggleState());
    EXPECT_EQ (f.engine().getHumFilterHz(), 60);
}

TEST (AudioControlPanel, TogglesFollowTheSelectorsLowerEdge)
{
    AudioPanelFixture f;
    auto& p = *f.panel;
    // The selector sizes itself to what the device offers; the panel follows it
    // at every layout, whatever height it took.
    for (int asked : { 360, 120 })
    {
        p.deviceSelector->setSize (330, asked);
        p.resized();
        const int h = p.deviceSelector->getHeight();
        EXPECT_EQ (p.use50HzToggle.getBounds(), juce::Rectangle<int> (1, h - 15, 150, 24)) << h;
        EXPECT_EQ (p.use60HzToggle.getBounds(), juce::Rectangle<int> (147, h - 15, 149, 24)) << h;
        EXPECT_EQ (p.preprocessingToggle.getBounds(), juce::Rectangle<int> (1, h + 9, 231, 24)) << h;
    }
    EXPECT_EQ (p.deviceSelector->getName(), "pAudioDeviceSelectorComponent");
    EXPECT_EQ (p.getWidth(), 600);
}

TEST (AudioControlPanel, WithoutASettingsFolderTheDefaultsAreInForceAndNothingIsWritten)
{
    AudioPanelFixture f ({}, false);
    ASSERT_NE (f.config->getAudioControl(), nullptr); // the defaults, for this run only
    EXPECT_FALSE (f.panel->use50HzToggle.getToggleState());
    EXPECT_FALSE (f.panel->use60HzToggle.getToggleState());
    EXPECT_EQ (f.engine().getHumFilterHz(), 0);
    click (f.panel->use50HzToggle, true); // still switches the engine, stores nothing
    EXPECT_EQ (f.engine().getHumFilterHz(), 50);
    EXPECT_FALSE (f.config->getConfigFile().exists());
}

namespace
{
std::vector<juce::ComboBox*> comboBoxesBelow (juce::Component& parent)
{
    std::vector<juce::ComboBox*> found;
    for (auto* child : parent.getChildren())
    {
        if (auto* box = dynamic_cast<juce::ComboBox*> (child))
            found.push_back (box);
        auto below = comboBoxesBelow (*child);
        found.insert (found.end(), below.begin(), below.end());
    }
    return found;
}

/** The item id of the selector's list entry that starts with `text`, and its box. */
std::pair<juce::ComboBox*, int> findItem (juce::Component& selector, const juce::String& text)
{
    for (auto* box : comboBoxesBelow (selector))
        for (int i = 0; i < box->getNumItems(); ++i)
            if (box->getItemText (i).startsWith (text))
                return { box, box->getItemId (i) };
    return { nullptr, 0 };
}

/** The timers among a component's descendants, and how many of them run. */
std::pair<int, int> timersRunningOf (juce::Component& component)
{
    int timers = 0, running = 0;
    for (auto* child : component.getChildren())
    {
        if (auto* timer = dynamic_cast<juce::Timer*> (child))
        {
            ++timers;
            running += timer->isTimerRunning() ? 1 : 0;
        }
        const auto [t, r] = timersRunningOf (*child);
        timers += t;
        running += r;
    }
    return { timers, running };
}

/** The engine as the program opens it on a private JACK server of its own. */
struct JackEngine
{
    bool start()
    {
        if (! server.start())
            return false;
        config = std::make_shared<xmlCorvaneConfig> (home / "corvane");
        globalAudioDeviceManager = std::make_shared<corvane::TunerDeviceManager>();
        globalEngine = std::make_shared<corvane::TunerEngine> (config, globalAudioDeviceManager, home / "corvane");
        return globalEngine->setupAudio();
    }

    corvane::test::PrivateJackServer server;
    corvane::test::TempFolder home;
    std::shared_ptr<xmlCorvaneConfig> config;
};
} // namespace

TEST (AudioControlPanel, TheInputMeterPollsOnlyWhileTheTabIsShown)
{
    if (std::getenv ("JACK_DEFAULT_SERVER") == nullptr)
        GTEST_SKIP() << "needs JACK (./corvane.sh test provides it)";

    JackEngine jack;
    ASSERT_TRUE (jack.start());
    auto& config = jack.config;

    // Made as the main window makes it: hidden until its tab is chosen.
    auto panel = std::make_shared<zorAudioControlComponent> (config, std::make_shared<zorLookAndFeel>(), globalAudioDeviceManager);
    ASSERT_EQ (timersRunningOf (*panel->deviceSelector).first, 1) << "the JACK input has a level meter";
    EXPECT_EQ (timersRunningOf (*panel->deviceSelector).second, 0) << "a hidden tab's meter polls";
    for (const bool shown : { true, false, true, false })
    {
        panel->setVisible (shown);
        EXPECT_EQ (timersRunningOf (*panel->deviceSelector).second, shown ? 1 : 0) << (shown ? "shown" : "hidden again");
    }

    panel.reset();
    globalEngine.reset();
    globalAudioDeviceManager.reset();
}

TEST (AudioControlPanel, ABlockSizeChosenInTheSelectorReachesTheEngineOnJack)
{
    if (std::getenv ("JACK_DEFAULT_SERVER") == nullptr)
        GTEST_SKIP() << "needs JACK (./corvane.sh test provides it)";

    JackEngine jack; // its server's block size is changed below
    ASSERT_TRUE (jack.start());
    auto& config = jack.config;
    ASSERT_EQ (globalEngine->getAudioBufferSize(), 512);

    auto panel = std::make_shared<zorAudioControlComponent> (config, std::make_shared<zorLookAndFeel>(), globalAudioDeviceManager);
    panel->resized();
    EXPECT_FALSE (panel->preprocessingToggle.isVisible()) << "JACK cannot switch preprocessing";
    const int h = panel->deviceSelector->getHeight();
    EXPECT_GT (h, 100) << "the selector shows the JACK device's settings";
    EXPECT_EQ (panel->use50HzToggle.getY(), h - 15);

    // JACK offers one block size, the server's: change the server's, then pick
    // it in the selector's list.
    ASSERT_TRUE (corvane::test::succeeds ("jack_bufsize 1024"));
    juce::ComboBox* box = nullptr;
    int id = 0;
    ASSERT_TRUE (corvane::test::pumpUntil ([&] {
        globalAudioDeviceManager->sendChangeMessage(); // the selector rebuilds its lists
        corvane::test::drainMessages();
        std::tie (box, id) = findItem (*panel->deviceSelector, "1024 samples");
        return box != nullptr;
    }));
    box->setSelectedId (id, juce::sendNotificationSync);
    EXPECT_TRUE (corvane::test::pumpUntil ([] { return globalEngine->getAudioBufferSize() == 1024; }))
        << "the engine kept block size " << globalEngine->getAudioBufferSize();

    panel.reset();
    globalEngine.reset();
    globalAudioDeviceManager.reset();
}
