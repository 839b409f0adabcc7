// The Tuning tab: choosing a tuning, the reference pitch field, the capo list,
// the readout, refusals and the hum filter's warning.

#include "app/GlobalEngine.h"
#include "app/Globals.h"
#include "engine/TunerEngine.h"
#include "panels/TuningControlComponent.h"
#include "NoDeviceManager.h"
#include "TestFolders.h"

#include <gtest/gtest.h>

using corvane::test::NoDeviceManager;

namespace
{
/** The panel wired to an engine without a device, as the main window wires them. */
struct TuningPanelFixture
{
    TuningPanelFixture()
    {
        config = std::make_shared<xmlCorvaneConfig> (home / "corvane");
        globalEngine = std::make_shared<corvane::TunerEngine> (config, std::make_shared<NoDeviceManager>(), home / "corvane");
        globalEngine->setSampleRate (48000.0);
        panel = std::make_unique<TuningControlComponent> (globalEngine);
        panel->loadSettings();
    }

    ~TuningPanelFixture()
    {
        panel.reset();
        globalEngine.reset();
    }

    juce::String stored (const char* key) const
    {
        config->flush(); // what the writer thread was handed
        auto xml = juce::XmlDocument::parse (config->getConfigFile());
        return xml->getChildByName ("TUNING")->getStringAttribute (key);
    }

    void choose (juce::ComboBox& list, const juce::String& text)
    {
        for (int i = 0; i < list.getNumItems(); ++i)
            if (list.getItemText (i) == text)
                list.setSelectedId (list.getItemId (i), juce::sendNotificationSync);
    }

    void typeA4 (const juce::String& text)
    {
        panel->a4Field.setText (text, false);
        panel->textEditorReturnKeyPressed (panel->a4Field);
    }

    const corvane::Tuning& tuning() { return engine().getTuningSettings().tuning; }
    corvane::TunerEngine& engine() { return *globalEngine; }

    corvane::test::TempFolder home;
    std::shared_ptr<xmlCorvaneConfig> config;
    std::unique_ptr<TuningControlComponent> panel;
};
} // namespace

TEST (TuningPanel, ChoosingATuningRetunesTheAnalysisAndIsSaved)
{
    TuningPanelFixture f;
    EXPECT_EQ (f.panel->tuningList.getText(), "Standard");
    EXPECT_EQ (f.panel->tuningNotesLabel.getText(), "E2 A2 D3 G3 B3 E4");
    EXPECT_EQ (f.panel->a4Field.getText(), "440.0");
    EXPECT_EQ (f.panel->capoList.getNumItems(), 2); // E4 on top: frets 0 and 1

    f.choose (f.panel->tuningList, "DADGAD");
    EXPECT_EQ (f.tuning().name, "DADGAD");
    EXPECT_EQ (f.engine().getAnalysis().evaluator.stringStates[4].name, "A3");
    EXPECT_NEAR ((double) f.engine().getAnalysis().evaluator.stringStates[4].targetHz, 220.0, 1e-9);
    EXPECT_EQ (f.stored ("tuning"), "DADGAD");
    EXPECT_EQ (f.panel->capoList.getNumItems(), 4); // D4 on top: frets 0 to 3

    f.choose (f.panel->capoList, "3");
    EXPECT_EQ (f.tuning().capo, 3);
    EXPECT_EQ (f.tuning().label (0), "F2");
    // Back to standard: the capo goes to the highest fret it allows.
    f.choose (f.panel->tuningList, "Standard");
    EXPECT_EQ (f.tuning().capo, 1);
    EXPECT_EQ (f.stored ("capo"), "1");

    // A note chosen in the custom lists makes a custom tuning.
    f.choose (f.panel->noteLists[0], "C#2");
    EXPECT_EQ (f.tuning().name, corvane::Tuning::customName);
    EXPECT_EQ (f.panel->tuningList.getText(), "Custom");
    EXPECT_EQ (f.stored ("customNotes"), "C#2,A2,D3,G3,B3,E4");

    // Low enough for every fret (A#3 on top is F4 at fret 7): all eight are offered.
    f.choose (f.panel->noteLists[5], "A#3");
    f.choose (f.panel->noteLists[4], "F#3");
    EXPECT_EQ (f.stored ("customNotes"), "C#2,A2,D3,G3,F#3,A#3");
    EXPECT_EQ (f.panel->capoList.getNumItems(), 8);
    EXPECT_EQ (f.panel->capoList.getItemText (f.panel->capoList.getNumItems() - 1), "7");
    f.choose (f.panel->capoList, "7");
    EXPECT_EQ (f.tuning().capo, 7);
    f.choose (f.panel->capoList, "0");

    // The readout.
    f.panel->centsToggle.setToggleState (true, juce::sendNotificationSync);
    const corvane::TunerSnapshot anyPass;
    EXPECT_TRUE (f.engine().getDisplaySwitches (anyPass).offTuneInCents) << "the picture reads in cents";
    EXPECT_EQ (f.stored ("offTuneUnit"), "cents");
    f.panel->toleranceSlider.setValue (5.0, juce::sendNotificationSync);
    EXPECT_EQ (f.engine().getDisplaySwitches (anyPass).inTuneCents, 5.0);
    EXPECT_EQ (f.stored ("inTuneCents"), "5.0");

    // The strobe, the third choice: stored, and the picture draws it (not the cents view).
    f.panel->strobeToggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (f.engine().getDisplaySwitches (anyPass).strobe);
    EXPECT_FALSE (f.engine().getDisplaySwitches (anyPass).offTuneInCents);
    EXPECT_FALSE (f.panel->centsToggle.getToggleState());
    EXPECT_EQ (f.stored ("offTuneUnit"), "strobe");
    f.panel->hzToggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_FALSE (f.engine().getDisplaySwitches (anyPass).strobe);
    EXPECT_EQ (f.stored ("offTuneUnit"), "Hz");
}

TEST (TuningPanel, BadReferencePitchesAreRefusedAndTheFieldRestored)
{
    TuningPanelFixture f;
    for (const char* bad : { "abc", "", "399.9", "480.5", "440.05", "0", "-440" })
    {
        f.typeA4 (bad);
        EXPECT_EQ (f.tuning().a4Hz, 440.0) << bad;
        EXPECT_EQ (f.panel->a4Field.getText(), "440.0") << bad;
        EXPECT_TRUE (f.panel->messageLabel.getText().contains ("400.0 to 480.0")) << bad;
    }
    EXPECT_EQ (f.stored ("a4Hz"), "440.0");

    f.typeA4 ("442.5");
    EXPECT_EQ (f.tuning().a4Hz, 442.5);
    EXPECT_EQ (f.stored ("a4Hz"), "442.5");
    EXPECT_NEAR ((double) f.engine().getAnalysis().evaluator.stringStates[1].targetHz, 110.625, 1e-9);
    f.panel->a4Stepper.setValue (442.6, juce::sendNotificationSync);
    EXPECT_EQ (f.tuning().a4Hz, 442.6);
    EXPECT_EQ (f.panel->a4Field.getText(), "442.6");
}

TEST (TuningPanel, AnUnreadableChoiceIsRefusedWithTheReasonAndTheHumFilterWarns)
{
    TuningPanelFixture f;
    // B1 at A4 = 415 Hz is below what the tuner can read: nothing changes, the
    // reason is shown.
    f.choose (f.panel->tuningList, "Drop D");
    f.typeA4 ("415");
    f.choose (f.panel->noteLists[0], "B1");
    EXPECT_EQ (f.tuning().name, "Drop D");
    EXPECT_EQ (f.panel->noteLists[0].getText(), "D2");
    EXPECT_EQ (f.panel->messageLabel.getText(), "B1 (58.2 Hz) is below the lowest note the tuner can read (C2, 61.7 Hz)");
    f.typeA4 ("440");

    // The 60 Hz notch takes D2 down by more than 3 dB: the panel says so.
    f.engine().setHumFilter (60);
    f.panel->loadSettings();
    EXPECT_TRUE (f.panel->messageLabel.getText().contains ("60 Hz hum filter weakens D2")) << f.panel->messageLabel.getText();
    f.choose (f.panel->tuningList, "Standard");
    EXPECT_EQ (f.panel->messageLabel.getText(), "");
}

TEST (TuningPanel, TheReferencePitchStepperStoresWholeTenthsOfAHertz)
{
    // Clicked up from 440.0 one tenth at a time, then down again, as a player
    // does: every value stored reads as written ("440.7", never
    // "440.70000000000005"), and the analysis gets that same value.
    TuningPanelFixture f;
    juce::Button* up = nullptr;
    juce::Button* down = nullptr;
    for (auto* child : f.panel->a4Stepper.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            (button->getButtonText() == "+" ? up : down) = button;
    ASSERT_NE (up, nullptr);
    ASSERT_NE (down, nullptr);

    const auto click = [] (juce::Button* b) { b->onClick(); };
    int tenths = 4400;
    for (int step = 0; step < 24; ++step)
    {
        const bool goingUp = step < 14;
        click (goingUp ? up : down);
        tenths += goingUp ? 1 : -1;
        const auto expected = juce::String (tenths / 10) + "." + juce::String (tenths % 10);
        SCOPED_TRACE (expected.toStdString());
        EXPECT_EQ (f.stored ("a4Hz"), expected);
        EXPECT_EQ (f.tuning().a4Hz, tenths / 10.0);
        EXPECT_EQ (f.panel->a4Field.getText(), expected);
    }
}
