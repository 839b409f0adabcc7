// The Sound Control panel: restoring its settings, the tone buttons and "All
// off", mutes holding back slider values, the recording gain, and a recording
// that cannot start.

#include "app/GlobalEngine.h"
#include "app/Globals.h"
#include "ui/UserAlerts.h"
#include "engine/TunerEngine.h"
#include "panels/guitarStringSoundsControl.h"
#include "MessageLoop.h"
#include "FakeAudioDevice.h"
#include "NoDeviceManager.h"
#include "TestFolders.h"

#include <gtest/gtest.h>

namespace
{
/** The panel as the main window builds it, on an engine without a device. */
struct SoundPanelFixture
{
    // The `settings` callback edits the sound section in memory before the panel is built, so the
    // panel starts from the edited values. Left out, it is an empty function and the section stays
    // as a new settings file has it.
    explicit SoundPanelFixture (const std::function<void (juce::XmlElement&)>& settings = {})
    {
        config = std::make_shared<xmlCorvaneConfig> (home / "corvane");
        if (settings)
            settings (*config->getSoundControl());
        globalAudioDeviceManager = std::make_shared<corvane::test::NoDeviceManager>();
        globalEngine = std::make_shared<corvane::TunerEngine> (config, globalAudioDeviceManager, home / "corvane");
        // With no device to announce a rate and block size, the fixture does it by hand, before
        // the panel is attached to the engine.
        globalEngine->setSampleRate (48000.0);
        globalEngine->prepareToPlay (512, 48000.0);
        panel = std::make_shared<guitarStringSoundsControl> (config, std::make_shared<zorLookAndFeel>(), globalEngine);
        panel->attach();
        // The handler stands in for the alert window: it keeps each request for the test to look
        // at and answers 0 at once, so nothing waits for a user. It captures `this`, so it must be
        // taken out before the fixture goes.
        corvane::alerts::setHandler ([this] (const corvane::alerts::Request& r) {
            alerts.push_back (r);
            return 0;
        });
    }

    // Takes things down in the reverse order of building: first the handler that points into this
    // fixture, then the panel, then the engine it works on, then the device manager.
    ~SoundPanelFixture()
    {
        corvane::alerts::setHandler ({});
        panel.reset();
        globalEngine.reset();
        globalAudioDeviceManager.reset();
        // These two flags are static and outlive the panel. Without the reset, a test that chose
        // the filtered source or started a recording would pass that state on to the next test.
        guitarStringSoundsControl::filteredSource = false;
        guitarStringSoundsControl::recordingActive = false;
    }

    // Reads a setting back from the file on disk, not from the section in memory, so a value that
    // was never saved shows up as missing. A missing attribute comes back as an empty string; the
    // file itself and its SOUNDCONTROL section must exist.
    juce::String stored (const char* key) const
    {
        config->flush(); // what the writer thread was handed
        auto xml = juce::XmlDocument::parse (config->getConfigFile());
        return xml->getChildByName ("SOUNDCONTROL")->getStringAttribute (key);
    }

    corvane::TunerEngine& engine() { return *globalEngine; }

    // Declared first, so destroyed last: the folder is still there while the config and the panel
    // that use it go.
    corvane::test::TempFolder home;
    std::shared_ptr<xmlCorvaneConfig> config;
    std::shared_ptr<guitarStringSoundsControl> panel;
    std::vector<corvane::alerts::Request> alerts;
};

// The synchronous notification runs the button's listeners before the call returns, so a test can
// check the result on the next line. Setting a state the button already has notifies nobody.
void click (juce::Button& b, bool on)
{
    b.setToggleState (on, juce::sendNotificationSync);
}
} // namespace

TEST (SoundControlPanel, ANewSettingsFileGivesFullLevelsMutedInputAndAutomaticGain)
{
    SoundPanelFixture f;
    auto& p = *f.panel;
    EXPECT_EQ (p.strings.valueBox->getText(), "1.00");
    EXPECT_EQ (p.input.valueBox->getText(), "0.00");
    EXPECT_EQ (p.output.valueBox->getText(), "1.00");
    EXPECT_TRUE (p.input.mute.getToggleState());
    EXPECT_TRUE (p.autoGainToggle.getToggleState());
    EXPECT_EQ (p.recordingValueLabel->getText(), "Auto");
    EXPECT_TRUE (f.engine().getRecorderControl()->getRecorder().autoGain.load());

    // The first tone then sounds at amplitude 1.0.
    click (p.stringToggles[0], true);
    EXPECT_FALSE (p.allOffToggle.getToggleState());
    EXPECT_TRUE (f.engine().getTones().areTonesPlaying());
    EXPECT_FLOAT_EQ (f.engine().getTones().toneAmplitude.load(), 1.0f);
}

TEST (SoundControlPanel, AnEmptySectionGivesSilentLevelsAndWritesTheGainKeys)
{
    // The section stays but loses every key, which is not the same as a new file: levels without a
    // key read 0.00 instead of 1.00 for strings and output, and the input is no longer muted.
    SoundPanelFixture f ([] (juce::XmlElement& sound) { sound.removeAllAttributes(); });
    auto& p = *f.panel;
    for (auto* label : { p.strings.valueBox.get(), p.input.valueBox.get(), p.output.valueBox.get() })
        EXPECT_EQ (label->getText(), "0.00");
    EXPECT_FALSE (p.input.mute.getToggleState() || p.strings.mute.getToggleState() || p.output.mute.getToggleState());
    EXPECT_TRUE (p.autoGainToggle.getToggleState());
    auto* section = f.config->getSoundControl();
    // A missing key would read as false here, so true also proves that the panel wrote it. The
    // gain needs `hasAttribute`, since its number alone would not tell a written 0 from a missing
    // key.
    EXPECT_TRUE (section->getBoolAttribute ("autoGain"));
    EXPECT_TRUE (section->hasAttribute ("recordingGain"));
}

TEST (SoundControlPanel, TheLastToneOffTurnsAllOffOnAndAllOffStaysOn)
{
    SoundPanelFixture f;
    auto& p = *f.panel;
    click (p.stringToggles[0], true);
    click (p.stringToggles[2], true);
    EXPECT_EQ (f.engine().getTones().getNumActiveTones(), 2);
    click (p.stringToggles[0], false);
    EXPECT_EQ (f.engine().getTones().getNumActiveTones(), 1);
    EXPECT_FALSE (p.allOffToggle.getToggleState());
    click (p.stringToggles[2], false); // the last one: "All off" takes over and fades it out
    EXPECT_TRUE (p.allOffToggle.getToggleState());
    EXPECT_FALSE (f.engine().getTones().areTonesPlaying());
    // The tone no longer counts as playing although its fade is still ahead: no audio block is
    // rendered in this test, so the transition stays pending.
    EXPECT_TRUE (f.engine().getTones().isTransitionPending());

    click (p.allOffToggle, false); // clicking it while on changes nothing
    EXPECT_TRUE (p.allOffToggle.getToggleState());

    // A rate change ends the tones and switches the buttons off; "All off" keeps its state.
    click (p.stringToggles[1], true);
    f.engine().prepareToPlay (512, 44100.0);
    // The message queue has to run before the buttons are checked. If it cannot be emptied, the
    // checks below would say nothing, hence the assert.
    ASSERT_TRUE (corvane::test::drainMessages());
    EXPECT_FALSE (p.stringToggles[1].getToggleState());
    EXPECT_FALSE (f.engine().getTones().areTonesPlaying());
    // So both can be off at once: no string button is on, yet "All off" was not switched on,
    // unlike after the last tone is clicked off.
    EXPECT_FALSE (p.allOffToggle.getToggleState());
}

TEST (SoundControlPanel, SliderMovesWhileMutedWaitForTheMuteToEnd)
{
    SoundPanelFixture f;
    auto& p = *f.panel;
    click (p.strings.mute, true);
    p.strings.slider.setValue (0.3, juce::sendNotificationSync);
    EXPECT_EQ (p.strings.valueBox->getText(), "0.30");
    // The mute holds the value back from the synth only; the text box and the settings file follow
    // the slider at once.
    EXPECT_NEAR (f.stored ("stringGain").getDoubleValue(), 0.3, 1e-12);
    EXPECT_FLOAT_EQ (f.engine().getTones().stringGain.load(), 1.0f); // held back
    click (p.strings.mute, false);
    EXPECT_FLOAT_EQ (f.engine().getTones().stringGain.load(), 0.3f);
    EXPECT_EQ (f.stored ("muteStrings"), "0");

    // A new settings file starts with the input muted, so the mute has to end before a slider move
    // can reach the engine.
    click (p.input.mute, false);
    p.input.slider.setValue (0.7, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (f.engine().getInputGain(), 0.7f);
    click (p.output.mute, true);
    EXPECT_TRUE (f.engine().isOutputMuted());
    EXPECT_EQ (f.stored ("muteOutput"), "1");
}

TEST (SoundControlPanel, TypedRecordingGainsAndAuto)
{
    SoundPanelFixture f;
    auto& p = *f.panel;
    auto& recorder = f.engine().getRecorderControl()->getRecorder();
    struct Case
    {
        const char* typed;
        bool isAuto;
        float gain;
        const char* shown;
    };
    // The cases run on one panel, each starting from the state the last one left. The order
    // matters: every automatic case follows a manual one (12.5 then "0", 0.25 then "-3"), so the
    // toggle has to change and cannot pass by standing still.
    const Case cases[] = {
        { "12.5", false, 12.5f, "12.50" },  { "0", true, 0.0f, "Auto" },      { "3", false, 3.0f, "3.00" },
        { "Auto", true, 0.0f, "Auto" },     { "2,5", false, 2.5f, "2.50" }, // a decimal comma
        { "600", false, 500.0f, "500.00" },                                 // above the slider's top: its top
        { "1e9", false, 500.0f, "500.00" }, { "0,25", false, 0.25f, "0.25" }, { "-3", true, 0.0f, "Auto" }, // below 0: automatic
        { "inf", false, 500.0f, "500.00" }, { "nan", true, 0.0f, "Auto" }, // not a number, like any other text
    };
    for (const auto& c : cases)
    {
        p.recordingValueLabel->setText (c.typed, juce::sendNotificationSync);
        EXPECT_EQ (recorder.autoGain.load(), c.isAuto) << c.typed;
        EXPECT_FLOAT_EQ (recorder.recordingGain.load(), c.gain) << c.typed;
        EXPECT_EQ (p.autoGainToggle.getToggleState(), c.isAuto) << c.typed;
        // The label is rewritten from the value taken, not left as typed: "2,5" becomes "2.50" and
        // "600" becomes "500.00".
        EXPECT_EQ (p.recordingValueLabel->getText(), c.shown) << c.typed;
        EXPECT_EQ (f.stored ("autoGain"), c.isAuto ? "1" : "0") << c.typed;
        // Automatic gain is stored as 0 along with its flag, so the file, the slider and the
        // recorder agree in both modes.
        EXPECT_FLOAT_EQ ((float) f.stored ("recordingGain").getDoubleValue(), c.gain) << c.typed;
        EXPECT_FLOAT_EQ ((float) p.recordingLevelSlider.getValue(), c.gain) << c.typed;
    }
}

TEST (SoundControlPanel, AllOffWhileTonesSoundSwitchesEveryStringButtonOff)
{
    SoundPanelFixture f;
    auto& p = *f.panel;
    click (p.stringToggles[0], true);
    click (p.stringToggles[1], true);
    // "All off" must be off beforehand, or the click below would change no state and the test
    // would check nothing.
    ASSERT_EQ (f.engine().getTones().getNumActiveTones(), 2);
    ASSERT_FALSE (p.allOffToggle.getToggleState());

    click (p.allOffToggle, true);
    EXPECT_TRUE (p.allOffToggle.getToggleState());
    for (auto& b : p.stringToggles)
        EXPECT_FALSE (b.getToggleState()) << b.getComponentID();
    EXPECT_FALSE (f.engine().getTones().areTonesPlaying());
    // A value-initialised set of states is all false, so this compares every string at once.
    EXPECT_EQ (f.engine().getTones().getToneStates(), corvane::ToneSynth::ToneStates {});

    // The next button starts its own tone alone, not the old set again.
    click (p.stringToggles[2], true);
    corvane::ToneSynth::ToneStates onlyD3 {};
    onlyD3[2] = true;
    EXPECT_EQ (f.engine().getTones().getToneStates(), onlyD3);
    EXPECT_EQ (f.engine().getTones().getNumActiveTones(), 1);
    EXPECT_FALSE (p.allOffToggle.getToggleState());
}

TEST (SoundControlPanel, ARecordingThatCannotStartSaysSoOnceAndShowsStop)
{
    SoundPanelFixture f; // no device: the recorder has no rate
    auto& p = *f.panel;
    click (p.startRecordingToggle, true);
    // Exactly one alert: none would leave the user untold, two would tell the same failure twice.
    // The assert also guards the indexing below.
    ASSERT_EQ (f.alerts.size(), 1u);
    EXPECT_EQ (f.alerts[0].title, AudioRecorderControl::startFailedTitle);
    EXPECT_TRUE (f.alerts[0].message.isNotEmpty());
    EXPECT_TRUE (p.stopRecordingToggle.getToggleState());
    EXPECT_FALSE (p.startRecordingToggle.getToggleState());
    EXPECT_FALSE (guitarStringSoundsControl::recordingActive);
    EXPECT_FALSE (f.engine().getRecorderControl()->isWriting());
}

TEST (SoundControlPanel, TheRecordersWarningsReachTheUserThroughThisTab)
{
    // The recorder knows no window: a take it could not save where the user chose
    // is told through the warning box this tab installs.
    SoundPanelFixture f;
    // Asserted before the call, because calling an empty `std::function` throws. The test then
    // calls it as the recorder would, without having to make a save fail.
    auto& warn = f.engine().getRecorderControl()->onWarning;
    ASSERT_TRUE (warn);
    warn (AudioRecorderControl::saveFailedTitle, "kept as take.wav");
    ASSERT_EQ (f.alerts.size(), 1u);
    EXPECT_EQ (f.alerts[0].title, AudioRecorderControl::saveFailedTitle);
    EXPECT_EQ (f.alerts[0].message, "kept as take.wav");
    EXPECT_EQ (f.alerts[0].buttons, juce::StringArray ("OK"));
}

TEST (SoundControlPanel, TheFilteredSourceFeedsTheRecorderAndRawPutsItBackOnTheDevice)
{
    SoundPanelFixture f;
    auto& p = *f.panel;
    EXPECT_TRUE (f.engine().isRecorderOnDevice());
    click (p.sourceFilteredToggle, true);
    EXPECT_TRUE (f.engine().isFilteredRecording());
    EXPECT_FALSE (f.engine().isRecorderOnDevice());
    // The filtered source brings its own rate, which is why a recording can start below although
    // the fixture has no device; with the raw source it would fail for want of a rate.
    EXPECT_EQ (f.engine().getRecorderControl()->getRecorder().getSampleRate(), 750.0);

    // A recording under way is stopped (with the save dialog) before the source changes.
    click (p.startRecordingToggle, true);
    ASSERT_TRUE (f.engine().getRecorderControl()->isWriting());
    f.engine().getRecorderControl()->closeRecording(); // stands in for the save dialog
    click (p.sourceRawToggle, true);
    EXPECT_TRUE (p.stopRecordingToggle.getToggleState());
    EXPECT_FALSE (guitarStringSoundsControl::recordingActive);
    EXPECT_FALSE (f.engine().isFilteredRecording());
    EXPECT_TRUE (f.engine().isRecorderOnDevice());
}

TEST (SoundControlPanel, ClosingThePanelEndsItsRecordingAndKeepsTheFileWhole)
{
    SoundPanelFixture f;
    // Fetched while the panel is still there, since the control is asked again after the panel has
    // gone.
    auto control = f.engine().getRecorderControl();
    auto& recorder = control->getRecorder();
    corvane::test::FakeAudioDevice device (48000.0, 512);
    recorder.audioDeviceAboutToStart (&device); // the raw source's rate
    ASSERT_TRUE (f.engine().isRecorderOnDevice());
    click (f.panel->startRecordingToggle, true);
    ASSERT_TRUE (control->isWriting());
    const std::vector<float> block (100, 0.25f);
    const float* inputs[] = { block.data() };
    // One input channel of 100 samples and no outputs, handed over directly as a device callback
    // would.
    recorder.audioDeviceIOCallback (inputs, 1, nullptr, 0, (int) block.size());

    f.panel.reset();
    EXPECT_FALSE (control->isWriting());
    EXPECT_FALSE (f.engine().isRecorderOnDevice());
    juce::WavAudioFormat wav;
    // The reader takes over the released stream; `true` has the stream deleted as well if the file
    // cannot be read as WAV.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (control->getTemporaryFile().createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    // The length comes from the WAV header, so 100 shows that the header was completed on closing
    // and that no sample of the block was lost.
    EXPECT_EQ (reader->lengthInSamples, 100);
}
