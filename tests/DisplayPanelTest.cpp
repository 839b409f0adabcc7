// The Display Control panel: loading, interlocks, the threshold field and the lists.

#include "app/GlobalEngine.h"
#include "app/Globals.h"
#include "engine/TunerEngine.h"
#include "panels/displayControlComponent.h"
#include "MessageLoop.h"
#include "NoDeviceManager.h"
#include "TestFolders.h"

#include <gtest/gtest.h>

#include <thread>

using corvane::test::NoDeviceManager;

namespace
{
/** A panel wired to an engine without a device, as the main window wires them. */
struct PanelFixture
{
    // Builds the panel the way a program start would, with `settings` standing for what an earlier
    // run left behind. It edits the DISPLAYCONTROL element in memory before the engine exists and
    // before loadSettings runs, so both meet the edited values as stored ones. An empty function
    // leaves the first start's defaults.
    explicit PanelFixture (double deviceRate = 48000.0, const std::function<void (juce::XmlElement&)>& settings = {})
    {
        config = std::make_shared<xmlCorvaneConfig> (home / "corvane");
        if (settings)
            settings (*config->getDisplayControl());
        globalEngine = std::make_shared<corvane::TunerEngine> (config, std::make_shared<NoDeviceManager>(), home / "corvane");
        // The rate has to be set before loadSettings: which frame lengths the list offers, and so
        // whether a stored fftOrder is accepted, depends on it. Order 12, for example, is offered
        // at 44100 but not at 48000.
        globalEngine->setSampleRate (deviceRate);
        panel = std::make_shared<displayControlComponent> (config, std::make_shared<zorLookAndFeel>(), globalEngine);
        panel->loadSettings();
    }

    // The panel goes before the engine it was wired to. The engine is held by a global, so it
    // would outlive the fixture without the explicit reset and still be there when the next test
    // starts.
    ~PanelFixture()
    {
        panel.reset();
        globalEngine.reset();
    }

    // Reads the attribute back from the file on disk rather than from the config object, so a
    // check with it proves that the value was really saved. The flush must come first, or the file
    // could still hold the state before the last click. An attribute that was never written comes
    // back as an empty string. The file must exist and hold a DISPLAYCONTROL element.
    juce::String stored (const char* key) const
    {
        config->flush(); // what the writer thread was handed
        auto xml = juce::XmlDocument::parse (config->getConfigFile());
        return xml->getChildByName ("DISPLAYCONTROL")->getStringAttribute (key);
    }

    static juce::StringArray items (juce::ComboBox& list)
    {
        juce::StringArray texts;
        for (int i = 0; i < list.getNumItems(); ++i)
            texts.add (list.getItemText (i));
        return texts;
    }

    // Declared first and therefore destroyed last: the config and the panel are gone before the
    // folder that holds their files is removed.
    corvane::test::TempFolder home;
    std::shared_ptr<xmlCorvaneConfig> config;
    std::shared_ptr<displayControlComponent> panel;
    corvane::TunerEngine& engine() { return *globalEngine; }
};
} // namespace

// One start with several stored values, each checked in the widget and in the engine, since the
// two could drift apart. Order 9 is a frame of 512 samples, and the 375 in the frequency label is
// half the 750 Hz analysis rate at 48 kHz.
TEST (DisplayPanel, LoadsTheStoredSettingsIntoWidgetsAndEngine)
{
    PanelFixture f (48000.0, [] (juce::XmlElement& d) {
        d.setAttribute ("showFFTMaxIndictr", 1); // needs FFT: switches it on
        d.setAttribute ("noCalcsInAverage", 7);
        d.setAttribute ("fftOrder", 9);
        d.setAttribute ("globalThresholdForShowing", 0.25);
        d.setAttribute ("showStringsOffTuneValues", 1);
    });
    auto& p = *f.panel;

    EXPECT_EQ (p.getComponentID(), "");
    EXPECT_EQ (p.showFFTToggle.getComponentID(), "showFFTToggleButton");
    EXPECT_TRUE (p.showFFTMaxIndictrToggle.getToggleState());
    EXPECT_TRUE (p.showFFTToggle.getToggleState());
    EXPECT_TRUE (f.engine().isSpectrumEnabled());
    EXPECT_EQ (f.stored ("showFFT"), "1"); // the nested click stored its own key
    EXPECT_EQ (f.engine().getNoCalcsInAverage(), 7);
    EXPECT_EQ (p.getAverageValueLabel()->getText(), "7");
    EXPECT_EQ (f.engine().getFftOrder(), 9);
    EXPECT_EQ (p.noSecondsSoundPerCalcComboBox.getSelectedId(), 9);
    EXPECT_EQ (p.thresholdTextEditor.getText(), "0.250");
    EXPECT_FALSE (p.adaptiveToggle.getToggleState());
    EXPECT_FALSE (f.engine().isAdaptive());
    EXPECT_TRUE (f.engine().isShown (corvane::TunerEngine::ShownLayer::offTuneValues));
    EXPECT_EQ (p.labelHighstFreq.getText(), "Highest frequency (343 ... 375)");
    EXPECT_TRUE (p.hasAdaptiveWindowChoices()) << "the rate is known: the adaptive list is filled at once";
}

TEST (DisplayPanel, ThresholdModesShowTheirTexts)
{
    // The threshold attribute carries two things: zero or more is a threshold, while the codes -1,
    // -2 and -3 select a mode, which the field shows as text. Only -2 switches adaptive mode on.
    struct Case
    {
        double code;
        const char* text;
        bool adaptive;
    };
    for (auto c : { Case { -1, "Auto Calibr.", false }, Case { -2, "Adaptive", true }, Case { -3, "Latest Adapt.", false } })
    {
        // A new fixture for each code, because the codes are interpreted while the settings load.
        PanelFixture f (48000.0, [&] (juce::XmlElement& d) { d.setAttribute ("globalThresholdForShowing", c.code); });
        EXPECT_EQ (f.panel->thresholdTextEditor.getText(), c.text);
        EXPECT_EQ (f.panel->adaptiveToggle.getToggleState(), c.adaptive);
        EXPECT_EQ (f.engine().isAdaptive(), c.adaptive);
    }
}

TEST (DisplayPanel, FilterNeedsFftAndExcludesSpectrumAndIndicators)
{
    PanelFixture f;
    auto& p = *f.panel;
    // sendNotificationSync runs the panel's click handling before the call returns, so the checks
    // can follow without pumping messages. The two assertions after it fix the starting point,
    // indicators on and FFT off, that the end of the filter display has to bring back.
    p.showSpectrumToggle.setToggleState (true, juce::sendNotificationSync);
    ASSERT_TRUE (p.showIndicatorsToggle.getToggleState());
    ASSERT_FALSE (p.showFFTToggle.getToggleState());
    // Kept to show later that a round trip through the filter display leaves the user's frame
    // length as it was.
    const int orderBefore = p.noSecondsSoundPerCalcComboBox.getSelectedId();

    // A single click changes four toggles, and each of them must also reach the file under its own
    // key. Otherwise the next start would load a combination that the interlock forbids.
    p.showFilterToggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (f.engine().getImpulseTestMode());
    EXPECT_TRUE (p.showFFTToggle.getToggleState());
    EXPECT_FALSE (p.showSpectrumToggle.getToggleState());
    EXPECT_FALSE (p.showIndicatorsToggle.getToggleState());
    EXPECT_EQ (f.stored ("showFFT"), "1");
    EXPECT_EQ (f.stored ("showSpectrum"), "0");
    EXPECT_EQ (f.stored ("showIndicators"), "0");
    EXPECT_EQ (f.stored ("showFilter"), "1");

    // Turning the spectrum back on ends the filter display and restores the rest.
    p.showSpectrumToggle.setToggleState (true, juce::sendNotificationSync);
    // Lets the message loop run for a moment, so that the checks see the settled state even if
    // part of the restoring is posted rather than done within the click.
    corvane::test::pumpFor (50);
    EXPECT_FALSE (p.showFilterToggle.getToggleState());
    EXPECT_FALSE (f.engine().getImpulseTestMode());
    EXPECT_TRUE (p.showIndicatorsToggle.getToggleState());
    EXPECT_FALSE (p.showFFTToggle.getToggleState());
    EXPECT_EQ (p.noSecondsSoundPerCalcComboBox.getSelectedId(), orderBefore);

    // FFT max indicator needs FFT; FFT off takes it along.
    p.showFFTMaxIndictrToggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (p.showFFTToggle.getToggleState());
    p.showFFTToggle.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (p.showFFTMaxIndictrToggle.getToggleState());
    EXPECT_FALSE (f.engine().isSpectrumEnabled());
    EXPECT_EQ (f.stored ("showFFTMaxIndictr"), "0");
}

// Follows one background measurement from the click to the stored result. The threshold code goes
// from adaptive to -3 at the start and to -1 only once the result has been handed to the message
// thread; the adaptive toggle stays disabled in between.
TEST (DisplayPanel, AutoCalibrateGreysAdaptiveUntilTheMeasurementEnds)
{
    PanelFixture f; // the first start is in adaptive mode
    auto& p = *f.panel;
    f.engine().setFftOrder (5); // 32-sample frames keep the 100 passes short
    ASSERT_TRUE (p.adaptiveToggle.getToggleState());

    // triggerClick posts the click instead of running it, so the measurement begins only when
    // messages are pumped.
    p.autoCalibrateButton.triggerClick();
    ASSERT_TRUE (corvane::test::pumpUntil ([&] { return f.engine().isMeasuringBackground(); }));
    EXPECT_FALSE (p.adaptiveToggle.getToggleState());
    EXPECT_FALSE (p.adaptiveToggle.isEnabled());
    EXPECT_FALSE (f.engine().isAdaptive());
    // The field already names the mode being measured while the file still says -3, whose own text
    // would be "Latest Adapt.". If the program ended now, the next start would fall back on the
    // latest adaptive thresholds rather than on an unfinished calibration.
    EXPECT_EQ (p.thresholdTextEditor.getText(), "Auto Calibr.");
    EXPECT_EQ (f.stored ("globalThresholdForShowing").getDoubleValue(), -3.0); // leaving adaptive mode keeps its thresholds

    // Silence, one pass per frame, as the device and the analysis thread would run it.
    juce::AudioBuffer<float> silence (1, 512);
    // A new AudioBuffer does not promise zeroed samples, so the silence has to be made.
    silence.clear();
    int passes = 0;
    while (f.engine().isMeasuringBackground() && passes < 200)
    {
        // At 750 Hz a frame of 32 samples spans 2048 device samples, or four blocks of 512. A
        // block therefore need not complete a frame, and only the calls that really processed one
        // are counted. The bound of 200 is twice the expected number, so a measurement that runs
        // on too long shows up as a wrong count.
        f.engine().getNextAudioBlock (juce::AudioSourceChannelInfo (&silence, 0, 512));
        if (f.engine().processReadyFrame())
            ++passes;
    }
    // Nothing pumps messages between the loop and the next check of the file. This is what makes
    // the -3 there meaningful: a result already stored could only have come from the analysis pass
    // itself.
    EXPECT_EQ (passes, 100);
    // The last pass hands the result over; the message thread stores it and tells the panel.
    EXPECT_EQ (f.stored ("globalThresholdForShowing").getDoubleValue(), -3.0) << "stored by the analysis pass itself";
    ASSERT_TRUE (corvane::test::pumpUntil ([&] { return p.adaptiveToggle.isEnabled(); }));
    EXPECT_FALSE (p.adaptiveToggle.getToggleState());
    EXPECT_EQ (p.thresholdTextEditor.getText(), "Auto Calibr.");
    EXPECT_EQ (f.stored ("globalThresholdForShowing").getDoubleValue(), -1.0);
}

TEST (DisplayPanel, ThresholdFieldTakesACommaAndLeavesAdaptiveMode)
{
    PanelFixture f; // the first start is in adaptive mode
    auto& p = *f.panel;
    ASSERT_TRUE (f.engine().isAdaptive());

    // The false suppresses the editor's change message, so Return has to apply the text that
    // stands in the field without having been told of an edit.
    p.thresholdTextEditor.setText ("0,25", false);
    p.textEditorReturnKeyPressed (p.thresholdTextEditor);
    EXPECT_EQ (p.thresholdTextEditor.getText(), "0.250");
    // The field shows three decimals, while the file keeps the number's plain text, hence "0.250"
    // and "0.25". The five highlighted characters checked below are the whole of "0.250", ready to
    // be overtyped.
    EXPECT_EQ (f.stored ("globalThresholdForShowing"), "0.25");
    EXPECT_FALSE (p.adaptiveToggle.getToggleState());
    EXPECT_FALSE (f.engine().isAdaptive());
    EXPECT_EQ (p.thresholdTextEditor.getHighlightedRegion().getLength(), 5);

    // Return on the mode text "Adaptive" applies the threshold 0.
    p.adaptiveToggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (p.thresholdTextEditor.getText(), "Adaptive");
    p.textEditorReturnKeyPressed (p.thresholdTextEditor);
    EXPECT_EQ (p.thresholdTextEditor.getText(), "0.000");
    EXPECT_FALSE (f.engine().isAdaptive());
    EXPECT_EQ (f.stored ("globalThresholdForShowing"), "0.0");

    // The input filter admits six characters of digits, blank, point and comma.
    p.thresholdTextEditor.setText ({}, false);
    // insertTextAtCaret passes through the input filter as typing does. The letter and the minus
    // sign are dropped first, leaving "123.4567", and the first six characters of that remain. The
    // field was emptied before because text already in it counts towards the six. Without a minus
    // sign, nobody can type one of the negative mode codes.
    p.thresholdTextEditor.insertTextAtCaret ("12a-3.4567");
    EXPECT_EQ (p.thresholdTextEditor.getText(), "123.45");
}

// Losing the focus must not act like Return. Return reads a mode text as the number 0, so a mere
// click into the field and away again would end the mode and overwrite its stored code.
TEST (DisplayPanel, LeavingTheThresholdFieldWithoutAnEditChangesNothing)
{
    for (const char* mode : { "Adaptive", "Auto Calibr.", "Latest Adapt." })
    {
        PanelFixture f;
        auto& p = *f.panel;
        // Brings the panel into the mode under test. "Adaptive" needs no step, being the first
        // start's mode. Calling buttonClicked directly takes effect at once, unlike triggerClick,
        // which would need the message loop.
        if (juce::String (mode) == "Auto Calibr.")
            p.buttonClicked (&p.autoCalibrateButton);
        else if (juce::String (mode) == "Latest Adapt.")
            p.adaptiveToggle.setToggleState (false, juce::sendNotificationSync);
        ASSERT_EQ (p.thresholdTextEditor.getText(), mode);
        const auto storedBefore = f.stored ("globalThresholdForShowing");
        const bool adaptiveBefore = f.engine().isAdaptive();

        p.textEditorFocusLost (p.thresholdTextEditor); // clicked in, then away
        EXPECT_EQ (p.thresholdTextEditor.getText(), mode);
        EXPECT_EQ (f.stored ("globalThresholdForShowing"), storedBefore) << mode;
        EXPECT_EQ (f.engine().isAdaptive(), adaptiveBefore) << mode;

        // Typing and then leaving applies what was typed.
        p.thresholdTextEditor.setText ({}, false);
        p.thresholdTextEditor.insertTextAtCaret ("2.5");
        ASSERT_TRUE (corvane::test::drainMessages()); // the editor reports typing asynchronously
        p.textEditorFocusLost (p.thresholdTextEditor);
        EXPECT_EQ (p.thresholdTextEditor.getText(), "2.500") << mode;
        EXPECT_EQ (f.stored ("globalThresholdForShowing"), "2.5") << mode;
    }
}

// An order outside the list is replaced by 8, a frame of 256 samples or 0.341 s, and not by the
// nearest end of the list. The cases include the values just outside (4 and 12) and the two ends
// themselves (5 and 11).
TEST (DisplayPanel, TakesOnlyAStoredFrameLengthTheListOffers)
{
    struct Case
    {
        int stored;
        int taken;
    };
    // At 48 kHz (750 Hz analysis) the list offers orders 5 to 11.
    for (const auto& c : { Case { 1, 8 }, Case { 4, 8 }, Case { 12, 8 }, Case { 13, 8 }, Case { 26, 8 }, Case { 5, 5 }, Case { 11, 11 } })
    {
        PanelFixture f (48000.0, [&] (juce::XmlElement& display) { display.setAttribute ("fftOrder", c.stored); });
        EXPECT_EQ (f.engine().getFftOrder(), c.taken) << c.stored;
        EXPECT_EQ (f.panel->noSecondsSoundPerCalcComboBox.getSelectedId(), c.taken) << c.stored;
        // The replacement is written back too, so the file, the list and the engine agree again
        // after the load.
        EXPECT_EQ (f.stored ("fftOrder").getIntValue(), c.taken) << c.stored;
    }
}

TEST (DisplayPanel, ARateChangeThatChangesTheFrameLengthKeepsTheAdaptiveWindowsDuration)
{
    // At 44.1 kHz order 12 (4.644 s frames) is listed; at 48 kHz it is not, and
    // the nearest listed frame is order 11 (2.731 s).
    PanelFixture f (44100.0, [] (juce::XmlElement& display) {
        display.setAttribute ("fftOrder", 12);
        display.setAttribute ("noOfFullAudioRecordBuffersInCalcs", 6);
    });
    auto& e = f.engine();
    ASSERT_EQ (e.getFftOrder(), 12);
    // Fills the window list for frames of 4.644 s. Its step is 6 s rounded to whole frames, here
    // round(1.29) = 1, so the stored window of 6 frames, 27.86 s, is itself an entry and can be
    // expected to the millisecond.
    f.panel->initAdaptiveWindowChoices (e.getAnalysis().scale.secondsPerFrame());
    ASSERT_TRUE (corvane::test::drainMessages());
    const double before = 6 * e.getAnalysis().scale.secondsPerFrame();
    ASSERT_NEAR (f.panel->adaptiveNoSecondsComboBox.getText().getDoubleValue(), before, 1e-3);

    ASSERT_TRUE (e.setSampleRate (48000.0));
    ASSERT_TRUE (corvane::test::drainMessages());
    EXPECT_EQ (e.getFftOrder(), 11);
    const double frame = e.getAnalysis().scale.secondsPerFrame();
    // With frames of 2.731 s the step is round(2.197) = 2 frames, or 5.461 s. The old duration
    // need not be in the new list, and the nearest entry may lie up to half a step, about 2.73 s,
    // away. Keeping the count of 6 instead would shrink the window to 16.4 s and fail.
    const double listSpacing = std::round (6.0 / frame) * frame; // the list steps by about 6 s
    const double shown = f.panel->adaptiveNoSecondsComboBox.getText().getDoubleValue();
    EXPECT_NEAR (shown, before, listSpacing / 2 + 1e-3) << "window of " << before << " s became " << shown << " s";
    // The engine counts the window in frames and the list shows seconds; both must describe the
    // same window after the change.
    EXPECT_NEAR (e.getAnalysis().noOfFullAudioRecordBuffersInCalcs * frame, shown, 1e-3);
}

TEST (DisplayPanel, ListsFrameDurationsForTheAnalysisRate)
{
    {
        // Each entry is 2^order divided by the analysis rate, from 32 / 750 = 0.043 s for order 5
        // to 2048 / 750 = 2.731 s for order 11. At 882 Hz the same orders give shorter frames, and
        // order 12 joins them with 4096 / 882 = 4.644 s.
        PanelFixture f (48000.0);
        EXPECT_EQ (PanelFixture::items (f.panel->noSecondsSoundPerCalcComboBox),
                   juce::StringArray ({ "0.043", "0.085", "0.171", "0.341", "0.683", "1.365", "2.731" }));
    }

    PanelFixture f (44100.0);
    auto& list = f.panel->noSecondsSoundPerCalcComboBox;
    EXPECT_EQ (PanelFixture::items (list), juce::StringArray ({ "0.036", "0.073", "0.145", "0.290", "0.580", "1.161", "2.322", "4.644" }));
    EXPECT_EQ (f.panel->labelHighstFreq.getText(), "Highest frequency (343 ... 441)");

    // A rate change keeps the nearest duration: 0.580 s at 882 Hz (order 9)
    // becomes 0.683 s (order 9) at 750 Hz, rather than 0.341 s.
    list.setSelectedId (9, juce::sendNotificationSync);
    f.engine().setSampleRate (48000.0);
    EXPECT_EQ (list.getText(), "0.683");
    EXPECT_EQ (f.engine().getFftOrder(), 9);
    EXPECT_EQ (f.stored ("fftOrder"), "9");
    EXPECT_EQ (f.panel->labelHighstFreq.getText(), "Highest frequency (343 ... 375)");
}

TEST (DisplayPanel, ARateFromTheDeviceThreadReachesTheListsThroughTheMessageLoop)
{
    // A device restart configures the engine on the device's thread: the panel
    // hears of it on the message thread, never from the device's.
    PanelFixture f (44100.0, [] (juce::XmlElement& display) { display.setAttribute ("noOfFullAudioRecordBuffersInCalcs", 3); });
    auto& p = *f.panel;
    ASSERT_EQ (p.labelHighstFreq.getText(), "Highest frequency (343 ... 441)");
    // Taken from the list's text and not computed as 3 frames, because the list steps by about 6 s
    // and may show a neighbouring entry instead.
    const double windowBefore = p.adaptiveNoSecondsComboBox.getText().getDoubleValue();

    std::thread device ([&] { f.engine().setSampleRate (48000.0); });
    // This thread is the message thread, and it pumps nothing while it waits. The engine's call
    // must therefore return without waiting for the panel, or the join would never end, and the
    // label can only have changed by now if the device's thread touched it.
    device.join();
    EXPECT_EQ (p.labelHighstFreq.getText(), "Highest frequency (343 ... 441)") << "changed from the device's thread";

    ASSERT_TRUE (corvane::test::pumpUntil ([&] { return p.labelHighstFreq.getText() == "Highest frequency (343 ... 375)"; }));
    EXPECT_EQ (PanelFixture::items (p.noSecondsSoundPerCalcComboBox),
               juce::StringArray ({ "0.043", "0.085", "0.171", "0.341", "0.683", "1.365", "2.731" }));
    const double frame = f.engine().getSecondsPerFrame();
    EXPECT_NEAR (p.adaptiveNoSecondsComboBox.getText().getDoubleValue(), windowBefore, std::round (6.0 / frame) * frame / 2 + 1e-3);
    EXPECT_NEAR (f.engine().getAnalysis().noOfFullAudioRecordBuffersInCalcs * frame, p.adaptiveNoSecondsComboBox.getText().getDoubleValue(),
                 1e-3);
}

TEST (DisplayPanel, AdaptiveWindowListCoversAMinute)
{
    PanelFixture f;
    auto& p = *f.panel;
    // The argument is the length of a 256-sample frame at 750 Hz. Six seconds are 17.58 such
    // frames, so the list steps by 18 frames, or 6.144 s.
    p.initAdaptiveWindowChoices (0.34133333f);
    const auto items = PanelFixture::items (p.adaptiveNoSecondsComboBox);
    // The checks below index the last entry and the one before it. Together they say that the list
    // stops at the first entry that reaches a minute.
    ASSERT_GE (items.size(), 2);
    EXPECT_EQ (items[0], "0.341");
    EXPECT_GE (items[items.size() - 1].getDoubleValue(), 60.0);
    EXPECT_LT (items[items.size() - 2].getDoubleValue(), 60.0);
    EXPECT_EQ (p.adaptiveNoSecondsComboBox.getSelectedId(), 1); // nearest to 3 frames with step 18
    EXPECT_TRUE (p.hasAdaptiveWindowChoices());
}

TEST (DisplayPanel, RangeSlidersSnapBackWhenTheEngineRefuses)
{
    PanelFixture f;
    auto& p = *f.panel;
    // The slider's range admits 441, which is valid at 44.1 kHz, so the refusal has to come from
    // the engine. The slider must then return to the engine's 343, or it would show a limit that
    // is not in use.
    p.sliderHighestFreq.setValue (441, juce::sendNotificationSync); // above 375 Hz at 750 Hz
    EXPECT_EQ (f.engine().getHighestShownHz(), 343);
    EXPECT_EQ (p.sliderHighestFreq.getValue(), 343.0);

    // The accepted case for contrast: the engine takes the value and the label beside the slider
    // follows.
    p.sliderLowestFreq.setValue (60, juce::sendNotificationSync);
    EXPECT_EQ (f.engine().getLowestShownHz(), 60);
    EXPECT_EQ (p.getLowestFreqValueLabel()->getText(), "60");
}
