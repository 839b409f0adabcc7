// The main window under a real X server: construction, tab sizes, and tab
// changes before the window is built and after it is gone.

#include "ui/UserAlerts.h"
#include "app/AlertBoxes.h"
#include "app/EngineNotices.h"
#include "app/corvaneFirstClass.h"
#include "app/GlobalEngine.h"
#include "app/Globals.h"
#include "engine/TunerEngine.h"
#include "MessageLoop.h"
#include "TestFolders.h"
#include "config/xmlCorvaneConfig.h"

#include <gtest/gtest.h>

TEST (MainWindow, BuildsSixTabsAndSizesItselfPerTab)
{
    if (std::getenv ("JACK_DEFAULT_SERVER") == nullptr)
        GTEST_SKIP() << "needs the JACK dummy server that ./corvane.sh test starts";

    corvane::alerts::setHandler ([] (const corvane::alerts::Request&) { return 0; });
    auto window = std::make_unique<corvaneFirstClass>();

    EXPECT_EQ (window->getName(), "Corvane v. 9.6.2");
    EXPECT_TRUE (window->isInitialised());
    EXPECT_FALSE (window->isResizable());
    EXPECT_EQ (window->getCurrentTab(), 0); // reported during construction, no resize then
    ASSERT_NE (globalEngine, nullptr);
    EXPECT_TRUE (globalEngine->isAnalysisThreadRunning());

    auto* tabs = window->getTabs();
    ASSERT_EQ (tabs->getNumTabs(), 6);
    const juce::StringArray names { "Tune", "Sound Control", "Display Control", "Audio Control", "Help", "Tuning" };
    EXPECT_EQ (tabs->getTabNames(), names);
    EXPECT_EQ (tabs->getTabBarDepth(), 27);
    EXPECT_EQ (tabs->getTabBackgroundColour (2), juce::Colour (0xff20072b));

    // The Xvfb display is landscape (1280 x 800).
    struct Case
    {
        int tab, w, h;
    };
    for (auto c : { Case { 1, 558, 295 }, Case { 2, 528, 325 }, Case { 3, 330, 400 }, Case { 4, 300, 260 }, Case { 5, 410, 340 },
                    Case { 0, 770, 227 } })
    {
        tabs->setCurrentTabIndex (c.tab);
        EXPECT_EQ (window->getContentBounds(), juce::Rectangle<int> (0, 0, c.w, c.h)) << "tab " << c.tab;
        EXPECT_EQ (window->getContentComponent()->getWidth(), c.w);
        EXPECT_EQ (window->getContentComponent()->getHeight(), c.h);
    }

    // A tab change reported after the window has gone does nothing.
    zorTabbedComponent orphan (juce::Component::SafePointer<corvaneFirstClass> (window.get()));
    orphan.addTab ("a", juce::Colours::black, nullptr, false);
    orphan.addTab ("b", juce::Colours::black, nullptr, false);
    window.reset();
    EXPECT_EQ (globalEngine, nullptr);
    orphan.setCurrentTabIndex (1);
    EXPECT_EQ (orphan.getCurrentTabIndex(), 1);

    corvane::alerts::setHandler ({});
}

TEST (MainWindow, ChangesMadeRightBeforeTheProgramEndsAreInTheSettingsFile)
{
    // A quit (the close button, SIGTERM) ends by releasing the window, which
    // releases the settings: whatever the user changed just before, the last
    // step of a drag and a switch flipped, is in the file, though saves are
    // written on their own thread. Over several sessions, each starting from
    // what the last one left.
    if (std::getenv ("JACK_DEFAULT_SERVER") == nullptr)
        GTEST_SKIP() << "needs the JACK dummy server that ./corvane.sh test starts";
    corvane::test::TempFolder home;
    struct SettingsFolder // the settings under `home` for this test only, whatever ends it
    {
        explicit SettingsFolder (const juce::File& f) { setenv ("XDG_CONFIG_HOME", f.getFullPathName().toRawUTF8(), 1); }
        ~SettingsFolder()
        {
            unsetenv ("XDG_CONFIG_HOME");
            corvane::alerts::setHandler ({});
        }
    } settingsFolder (home.folder);
    corvane::alerts::setHandler ([] (const corvane::alerts::Request&) { return 0; });

    const auto stored = [&] (const char* section, const char* key) {
        auto xml = juce::XmlDocument::parse (home.folder.getChildFile ("corvane").getChildFile (xmlCorvaneConfig::configFileName()));
        return xml != nullptr ? xml->getChildByName (section)->getStringAttribute (key) : juce::String ("(no file)");
    };
    bool spectrumShown = false;
    for (int session = 0; session < 3; ++session)
    {
        SCOPED_TRACE (session);
        auto window = std::make_unique<corvaneFirstClass>();
        auto* tabs = window->getTabs();
        auto* sound = tabs->getTabContentComponent (1);
        auto* display = tabs->getTabContentComponent (2);
        auto* gain = dynamic_cast<juce::Slider*> (sound->findChildWithID ("inputSlider"));
        auto* spectrum = dynamic_cast<juce::ToggleButton*> (display->findChildWithID ("showSpectrumToggleButton"));
        ASSERT_NE (gain, nullptr);
        ASSERT_NE (spectrum, nullptr);
        EXPECT_EQ (spectrum->getToggleState(), spectrumShown) << "the last session's switch was not kept";

        const double lastStep = 0.3 + 0.1 * session;
        for (int step = 0; step <= 20; ++step) // a drag, its last step last
            gain->setValue (step < 20 ? step / 20.0 : lastStep, juce::sendNotificationSync);
        const double gainSet = gain->getValue(); // on the slider's steps
        EXPECT_NEAR (gainSet, lastStep, 0.01);
        spectrumShown = ! spectrumShown;
        spectrum->setToggleState (spectrumShown, juce::sendNotificationSync);
        window.reset(); // what the application's shutdown does

        EXPECT_EQ (stored ("SOUNDCONTROL", "inputGain").getDoubleValue(), gainSet);
        EXPECT_EQ (stored ("DISPLAYCONTROL", "showSpectrum"), spectrumShown ? "1" : "0");
    }
}

TEST (MainWindow, PortraitDisplaysGetTheNarrowPanelLayouts)
{
    struct Case
    {
        int tab;
        bool portrait;
        int w, h;
    };
    for (auto c : { Case { 1, true, 300, 430 }, Case { 2, true, 346, 468 }, Case { 0, true, 770, 227 }, Case { 3, true, 330, 400 },
                    Case { 1, false, 558, 295 }, Case { 2, false, 528, 325 } })
        EXPECT_EQ (corvaneFirstClass::contentSizeForTab (c.tab, c.portrait), juce::Rectangle<int> (0, 0, c.w, c.h))
            << "tab " << c.tab << (c.portrait ? " portrait" : " landscape");
    EXPECT_TRUE (corvaneFirstClass::contentSizeForTab (7, false).isEmpty());
}

TEST (MainWindow, OnAPortraitDisplayThePanelsUseTheirNarrowLayouts)
{
    auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    if (display == nullptr || display->userArea.getWidth() >= display->userArea.getHeight())
        GTEST_SKIP() << "needs a display taller than wide (tests/e2e/portrait.sh provides one)";
    if (std::getenv ("JACK_DEFAULT_SERVER") == nullptr)
        GTEST_SKIP() << "needs the JACK dummy server that ./corvane.sh test starts";

    corvane::alerts::setHandler ([] (const corvane::alerts::Request&) { return 0; });
    auto window = std::make_unique<corvaneFirstClass>();
    auto* tabs = window->getTabs();

    struct Case
    {
        int tab, w, h;
    };
    for (auto c : { Case { 1, 300, 430 }, Case { 2, 346, 468 }, Case { 3, 330, 400 }, Case { 0, 770, 227 } })
    {
        tabs->setCurrentTabIndex (c.tab);
        EXPECT_EQ (window->getContentBounds(), juce::Rectangle<int> (0, 0, c.w, c.h)) << "tab " << c.tab;
    }

    // The Display Control panel puts its frequency range under the other groups.
    tabs->setCurrentTabIndex (2);
    auto* panel = tabs->getTabContentComponent (2);
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getWidth(), 346);
    EXPECT_EQ (panel->getHeight(), 468);
    auto* group = panel->findChildWithID ("freqRangeGroupComponent");
    ASSERT_NE (group, nullptr);
    EXPECT_EQ (group->getBounds(), juce::Rectangle<int> (0, 298, 320, 136));

    window.reset();
    corvane::alerts::setHandler ({});
}

TEST (MainWindow, TheDeviceStoppedBoxClosesWhenTheEngineSaysTheDeviceIsBack)
{
    // The real warning boxes, as the program installs them: the engine's
    // "device stopped" box is up, then the device comes back (the engine
    // withdraws the warning, here from a message handled inside the box's own
    // modal loop, as the device watch's timer is). The box must close by
    // itself, while another warning's box stays for its OK.
    installModalAlertBoxes();
    struct Shown
    {
        juce::String title;
        bool wasModal = false;
        int chosen = -2;
    };
    std::vector<Shown> shown;
    const auto showThenWithdraw = [&] (const juce::String& title, const juce::String& withdrawn) {
        shown.push_back ({ title });
        const auto index = shown.size() - 1;
        juce::MessageManager::callAsync ([&, index, withdrawn] {
            auto* box = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
            shown[index].wasModal = box != nullptr && box->getName() == shown[index].title;
            corvane::alerts::withdrawWarning (withdrawn);
            if (auto* still = juce::Component::getCurrentlyModalComponent()) // not withdrawn: its OK is pressed
                juce::MessageManager::callAsync ([still = juce::Component::SafePointer<juce::Component> (still)] {
                    if (still != nullptr)
                        still->exitModalState (1);
                });
        });
        shown[index].chosen = corvane::alerts::showWarningBox (title, "a test's warning", { "OK" });
    };

    for (int outage = 0; outage < 3; ++outage) // several outages in one session
    {
        SCOPED_TRACE (outage);
        showThenWithdraw (corvane::TunerEngine::deviceStoppedTitle, corvane::TunerEngine::deviceStoppedTitle);
        EXPECT_TRUE (shown.back().wasModal) << "no box was shown";
        EXPECT_EQ (shown.back().chosen, -1) << "the box stayed until a button was pressed";
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    }
    showThenWithdraw ("Illegal sample rate", corvane::TunerEngine::deviceStoppedTitle);
    EXPECT_TRUE (shown.back().wasModal);
    EXPECT_EQ (shown.back().chosen, 0) << "another warning's box was closed";

    corvane::alerts::setHandler ({});
    corvane::alerts::setWithdrawHandler ({});
}
