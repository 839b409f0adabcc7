/*
 * Runs a panel that plays string tones, sets the string, input and output levels, and records raw
 * or filtered sound at an automatic or fixed gain. Clicks, slider moves and typed gains arrive in
 * the listener methods, which bring the widgets in step and pass the change to the engine or to
 * the recorder obtained from it. The constructor builds and places the widgets; attach() has to
 * follow, since it selects the raw source and applies the stored settings. Widget updates made
 * from code are mostly silent, so that they do not come back as user actions; the synchronous ones
 * rely on the handler running.
 */
#include "guitarStringSoundsControl.h"

#include "analysis/formatFixed.h"
#include "config/SettingsKeys.h"
#include "ui/UserAlerts.h"
#include "ui/DisplayShape.h"
#include "ui/Layout.h"
#include "ui/PanelColours.h"

#include <cmath>

// Both flags are static, so they hold one value for all instances of the panel. The handlers
// compare them with the clicked button to tell a real change from a repeated click.
bool guitarStringSoundsControl::filteredSource = false;
bool guitarStringSoundsControl::recordingActive = false;

namespace
{
namespace key = corvane::settingsKeys::sound;

constexpr double maxRecordingGain = 500.0;
// The gain at the middle of the slider's travel. With the top at 500, a quarter of the travel
// gives 0.2, the middle 10 and three quarters about 99, which leaves fine control at low gains.
constexpr double recordingGainAtMiddle = 10.0;

juce::String twoDecimals (double v)
{
    return formatFixed (v, 2);
}
} // namespace

guitarStringSoundsControl::guitarStringSoundsControl (std::shared_ptr<xmlCorvaneConfig> config, std::shared_ptr<zorLookAndFeel> look,
                                                      std::weak_ptr<corvane::TunerEngine> tunerEngine)
    : settings (std::move (config), corvane::settingsKeys::section::sound, "the Sound Control tab"),
      lookAndFeel (std::move (look)),
      engineLink (std::move (tunerEngine), this)
{
    using namespace corvane;
    using namespace corvane::ui;
    // The recorder is fetched once and kept. It stays null when there is no engine, which is why
    // later uses test it first.
    if (auto* e = engine())
        recorderControl = e->getRecorderControl();
    if (recorderControl != nullptr)
    {
        // The recorder knows no window: its warnings and its save dialog are this tab's.
        recorderControl->onWarning = corvane::alerts::showWarning;
        // The chooser belongs to this tab while the recorder can outlive it, so the destructor has
        // to take it back.
        recorderControl->setSaveChooser (saveDialog.chooser());
    }

    // Pairs each toggle with its tooltip and this panel as listener. Empty bounds are for widgets
    // that layOut places later.
    const auto toggle = [this] (juce::ToggleButton& b, const juce::String& id, const juce::String& tooltip, juce::Rectangle<int> bounds) {
        addToggle (*this, b, id, bounds, this);
        b.setTooltip (tooltip);
    };
    const auto label = [this] (juce::Label& l, const juce::String& id, const juce::String& text, juce::Rectangle<int> bounds) {
        addLabel (*this, l, id, text, bounds, juce::Justification::centred);
    };

    addGroup (*this, playToneGroup, "PlayToneGroupComponent", "Play tone for guitar string", { 0, 8, 296, 80 });
    addGroup (*this, outputMixGroup, "outputMixGroupComponent", "Output mix", { 0, 89, 296, 176 });
    // The buttons stand 37 apart from x = 18, so the third one (k = 2) starts at 92. Their
    // captions, added further down, use the same step from x = 14.
    for (int k = 0; k < numStrings; ++k)
        toggle (stringToggles[(size_t) k], juce::String (stringNames[k]) + "soundToggleButton",
                juce::String ("Play guitar string ") + stringNames[k] + " sound", { 18 + 37 * k, 52, 28, 24 });

    // The three levels: stored here, applied by the engine, which listens to their keys.
    strings.build (*this,
                   { "stringsVolLabel",
                     "Strings",
                     { 17, 111, 54, 26 },
                     "stringSlider",
                     "Guitar strings sound level",
                     { 20, 159 },
                     "stringsMuteToggleButton",
                     "Mute guitar strings sound",
                     { 16, 226, 60, 24 },
                     key::muteStrings,
                     key::stringGain },
                   settings);
    input.build (*this,
                 { "inputVolLabel",
                   "Input",
                   { 116, 111, 59, 24 },
                   "inputSlider",
                   "Input sound level.",
                   { 122, 159 },
                   "inputMuteToggleButton",
                   "Mute input",
                   { 116, 226, 60, 24 },
                   key::muteInput,
                   key::inputGain },
                 settings);
    // The input starts muted. The state is set silently, so no click handler runs while the panel
    // is still being built.
    input.mute.setToggleState (true, juce::dontSendNotification);
    output.build (*this,
                  { "outputVolLabel",
                    "Output",
                    { 214, 111, 64, 24 },
                    "outputSlider",
                    "Output sound level.",
                    { 222, 159 },
                    "outputMuteToggleButton",
                    "Mute output",
                    { 216, 226, 60, 24 },
                    key::muteOutput,
                    key::outputGain },
                  settings);

    for (int k = 0; k < numStrings; ++k)
        label (stringLabels[(size_t) k], juce::String (stringNames[k]) + "label", stringNames[k], { 14 + 37 * k, 29, 28, 16 });

    // The recording widgets are added without bounds because their places depend on the display's
    // shape; the layOut call at the end of the constructor gives them.
    addGroup (*this, recordGroup, "recordGroupComponent", "Record", {});
    recordGroup.setTextLabelPosition (juce::Justification::centredLeft);
    toggle (sourceRawToggle, "sourceRawToggleButton", {}, {});
    // Group 1 holds the two sources, group 2 Start and Stop. Switching one button of a group on
    // switches its partner off, and on a user's click that partner reports a click as well, with
    // its state off. This is why the handlers also test the state.
    sourceRawToggle.setRadioGroupId (1);
    sourceRawToggle.setToggleState (true, juce::dontSendNotification);
    toggle (sourceFilteredToggle, "sourceFilteredToggleButton", {}, {});
    sourceFilteredToggle.setRadioGroupId (1);
    toggle (stopRecordingToggle, "stopRecordingToggleButton", {}, {});
    stopRecordingToggle.setRadioGroupId (2);
    stopRecordingToggle.setToggleState (true, juce::dontSendNotification);
    label (rawSoundLabel, "rawSoundLabellabel", "Raw sound\n", {});
    label (filteredSoundLabel, "FilteredSoundLabel", "Filtered sound\n", {});
    label (stopLabel, "stopLabel", "Stop", {});
    addGroup (*this, recordLevelGroup, "recordLevelGroupComponent", "Recording level", {});

    recordingLevelSlider.setComponentID ("recordingLevelSlider");
    recordingLevelSlider.setTooltip ("Recording sound gain. 0.00 = Auto Gain.");
    recordingLevelSlider.setSliderStyle (juce::Slider::LinearVertical);
    // The slider has no text box of its own; recordingValueLabel shows the gain and takes typed
    // values.
    recordingLevelSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 80, 20);
    recordingLevelSlider.setColour (juce::Slider::backgroundColourId, colours::sliderBackground);
    recordingLevelSlider.setColour (juce::Slider::trackColourId, colours::accent);
    recordingLevelSlider.setColour (juce::Slider::textBoxTextColourId, colours::text);
    recordingLevelSlider.addListener (this);
    addAndMakeVisible (recordingLevelSlider);
    recordingLevelSlider.setRange (0.0, maxRecordingGain, 0.01);
    // The skew is worked out from the current range, so the range has to be set first. The factor
    // is about 0.177.
    recordingLevelSlider.setSkewFactorFromMidPoint (recordingGainAtMiddle); // ln 0.5 / ln (10 / 500)
    recordingLevelSlider.setValue (0.0, juce::dontSendNotification);

    toggle (startRecordingToggle, "startRecordingToggleButton", {}, {});
    startRecordingToggle.setRadioGroupId (2);
    label (startLabel, "startLabel", "Start", {});
    toggle (allOffToggle, "guitarStringTonesOffToggleButton", {}, { 253, 52, 28, 24 });
    allOffToggle.setToggleState (true, juce::dontSendNotification);
    label (allOffLabel, "allOffLabel", "All off", { 234, 29, 56, 16 });
    toggle (autoGainToggle, "autoGainToggleButton", {}, {});
    autoGainToggle.setToggleState (true, juce::dontSendNotification);

    recordingValueLabel = addValueBox (*this, recordingLevelSlider, {});
    // One click opens the editor, and leaving it by a loss of focus keeps the typed text instead
    // of discarding it, so labelTextChanged still gets it.
    recordingValueLabel->setEditable (true, true, false);
    recordingValueLabel->setColour (juce::Label::textColourId, colours::text);
    recordingValueLabel->addListener (this);

    // The meter shares ownership of the recorder, so the destructor drops it before shutting the
    // recorder down.
    levelMeter = std::make_shared<SimpleLevelMeter> (recorderControl);
    addAndMakeVisible (*levelMeter);

    if (auto* e = engine())
        showTuning (e->getTuningSettings().tuning);

    // This comes last because the layout table takes the plain pointers of the level meter and the
    // value label, which have to exist by now.
    layOut (ui::mainDisplayIsPortrait());
}

guitarStringSoundsControl::~guitarStringSoundsControl()
{
    levelMeter.reset();
    // The recording this panel drives ends with it: the recorder leaves the
    // device and a take under way is closed (the file stays complete in the
    // private folder, as when the program ends).
    if (recorderControl != nullptr)
    {
        // The recorder leaves the device before the file is closed, so the take is not closed
        // while the recorder is still attached.
        recorderControl->detachFromDevice();
        if (recorderControl->isWriting())
            recorderControl->closeRecording();
        recorderControl->setSaveChooser ({}); // the dialog goes with this tab
    }
    recorderControl.reset();
}

// Second stage of the set-up, to be called once the panel is built. The slider is put to 0
// silently, so the stored gain is still intact when restoreSettings reads it.
void guitarStringSoundsControl::attach()
{
    // (A recording that cannot be saved where the user chose is kept, and the
    // recorder says where through the warning box this tab installed.)
    recordingLevelSlider.setValue (0.0, juce::dontSendNotification);

    useRawSource();
    restoreSettings();
}

void guitarStringSoundsControl::restoreSettings()
{
    // Recording gain: automatic unless a fixed gain above 0 is stored.
    const bool storedAuto = settings.readBool (key::autoGain);
    const double storedGain = settings.readDouble (key::recordingGain);
    // The negated comparison also catches a stored value that is not a number, besides 0 and
    // negative ones. A stored gain of 4.5 with automatic gain off is used as fixed; the same flag
    // with a gain of 0 or without a stored gain gives automatic.
    if (storedAuto || ! settings.has (key::recordingGain) || ! (storedGain > 0.0))
    {
        setRecordingGain (true, 0.0);
        // Writes the fallback back, so the two stored values agree with each other from now on.
        storeRecordingGain (true, 0.0);
    }
    else
    {
        setRecordingGain (false, storedGain);
    }

    strings.restore();
    input.restore();
    output.restore();
}

// Brings the recorder, slider, text and "Auto" toggle to one gain. It stores nothing, so
// restoreSettings can use it without rewriting a fixed gain; handlers of user changes call
// storeRecordingGain and save afterwards. In automatic mode the passed gain is ignored and 0 is
// used.
void guitarStringSoundsControl::setRecordingGain (bool isAuto, double gain)
{
    if (recorderControl != nullptr)
    {
        recorderControl->getRecorder().recordingGain = isAuto ? 0.0f : (float) gain;
        recorderControl->getRecorder().autoGain = isAuto;
    }
    // Silent, because a notification would run sliderValueChanged, which calls this method and
    // stores the gain again.
    recordingLevelSlider.setValue (isAuto ? 0.0 : gain, juce::dontSendNotification);
    recordingValueLabel->setText (isAuto ? juce::String ("Auto") : twoDecimals (gain), juce::dontSendNotification);
    autoGainToggle.setToggleState (isAuto, juce::dontSendNotification);
    autoGainState = isAuto;
}

// Writes the two values together, since restoreSettings judges them as a pair. Saving is left to
// the caller.
void guitarStringSoundsControl::storeRecordingGain (bool isAuto, double gain)
{
    settings.write (key::autoGain, isAuto);
    settings.write (key::recordingGain, gain);
}

void guitarStringSoundsControl::paint (juce::Graphics& g)
{
    g.fillAll (corvane::colours::panelBackground);
}

// Empty because the places are fixed by the constructor and layOut, and layOut itself sets the
// panel's size.
void guitarStringSoundsControl::resized() {}

void guitarStringSoundsControl::layOut (bool portrait)
{
    // Each row gives the portrait place first, then the landscape one. In portrait the record
    // group goes under the output mix, which ends at 89 + 176 = 265; in landscape it goes beside
    // it, at x = 296.
    corvane::ui::placeFor (portrait,
                           {
                               { &recordGroup, { 0, 266, 296, 78 }, { 296, 90, 120, 176 } },
                               { &rawSoundLabel, { 16, 280, 85, 24 }, { 302, 104, 104, 24 } },
                               { &sourceRawToggle, { 34, 304, 24, 24 }, { 342, 128, 24, 24 } },
                               { &filteredSoundLabel, { 101, 280, 104, 24 }, { 302, 150, 108, 24 } },
                               { &sourceFilteredToggle, { 129, 304, 24, 24 }, { 342, 174, 24, 24 } },
                               { &startLabel, { 208, 280, 48, 24 }, { 303, 200, 48, 24 } },
                               { &startRecordingToggle, { 208, 304, 24, 24 }, { 316, 224, 24, 24 } },
                               { &stopLabel, { 256, 280, 48, 24 }, { 356, 200, 48, 24 } },
                               { &stopRecordingToggle, { 256, 304, 24, 24 }, { 368, 224, 24, 24 } },
                               { &recordLevelGroup, { 0, 345, 296, 86 }, { 417, 90, 135, 176 } },
                               { levelMeter.get(), { 8, 365, 280, 24 }, { 439, 104, 24, 155 } },
                               { recordingValueLabel.get(), { 8, 399, 50, 20 }, { 490, 106, 50, 20 } },
                               { &recordingLevelSlider, { 58, 393, 165, 32 }, { 488, 126, 55, 112 } },
                               { &autoGainToggle, { 231, 397, 60, 24 }, { 485, 237, 60, 24 } },
                           });
    // The slider's direction has to follow its slot: 165 by 32 is wide, 55 by 112 is tall.
    recordingLevelSlider.setSliderStyle (portrait ? juce::Slider::LinearHorizontal : juce::Slider::LinearVertical);
    const auto size = portrait ? corvane::layout::soundTabPortrait : corvane::layout::soundTab;
    setSize (size.width, size.height);
}

// Changes the texts alone. Button states stay as they are, so tones that are sounding remain shown
// when the tuning changes.
void guitarStringSoundsControl::showTuning (const corvane::Tuning& tuning)
{
    // The component ids stay the standard names: settings and tests find the buttons by them.
    for (int k = 0; k < corvane::numStrings; ++k)
    {
        const juce::String label (tuning.label (k));
        stringLabels[(size_t) k].setText (label, juce::dontSendNotification);
        stringToggles[(size_t) k].setButtonText ("Play guitar string " + label + " sound");
    }
}

// Clears the buttons and the array behind them together, because buttonClicked decides from the
// array whether a tone is still on. It does not silence the engine; the "All off" branch does that
// first.
void guitarStringSoundsControl::resetStringButtons()
{
    // Silent, because a reported click would bring buttonClicked back once per button.
    for (auto& b : stringToggles)
        b.setToggleState (false, juce::dontSendNotification);
    stringButtonStates.fill (false);
}

// Makes the text agree with the slider after a typed entry. This is needed when the slider did not
// move and so sent no notification: typing -3 with the slider at 0 leaves it at 0, and the text is
// put back to "Auto" here.
void guitarStringSoundsControl::showRecordingGain (bool isAuto)
{
    if (isAuto)
    {
        recordingValueLabel->setText ("Auto", juce::dontSendNotification);
        recordingLevelSlider.setValue (0.0, juce::sendNotificationSync);
    }
    else
    {
        recordingValueLabel->setText (twoDecimals (recordingLevelSlider.getValue()), juce::dontSendNotification);
    }
}

// Ends a running take before the source changes, so one file does not mix raw and filtered sound.
// Without an active recording it does nothing.
void guitarStringSoundsControl::stopActiveRecording()
{
    if (! recordingActive)
        return;
    // Set silently, so the Stop button's own handler does not stop the take as well.
    stopRecordingToggle.setToggleState (true, juce::dontSendNotification);
    startRecordingToggle.setToggleState (false, juce::dontSendNotification);
    if (recorderControl != nullptr && recorderControl->isWriting())
        recorderControl->stopRecording(); // offers the save dialog
    recordingActive = false;
}

void guitarStringSoundsControl::useRawSource()
{
    if (auto* e = engine())
    {
        // Filtered recording is ended before the recorder goes back on the device, and the check
        // below avoids putting it there twice.
        e->stopFilteredRecording();
        if (! e->isRecorderOnDevice())
            e->putRecorderOnDevice();
    }
    // Set even without an engine, so the flag still follows the selected button.
    filteredSource = false;
}

void guitarStringSoundsControl::startRecording()
{
    if (recorderControl == nullptr)
        return;
    if (! recorderControl->isWriting())
    {
        // A failure leaves recordingActive false and puts the buttons back to Stop, so the next
        // click on Start tries again.
        const auto result = recorderControl->startRecording();
        if (result.failed())
        {
            // Nothing is recording: say why once, and do not pretend otherwise.
            corvane::alerts::showWarningBox (AudioRecorderControl::startFailedTitle, result.getErrorMessage(), { "OK" });
            stopRecordingToggle.setToggleState (true, juce::dontSendNotification);
            startRecordingToggle.setToggleState (false, juce::dontSendNotification);
            return;
        }
    }
    // Also reached when the recorder was already writing; the panel then takes over that recording
    // as the active one.
    recordingActive = true;
}

void guitarStringSoundsControl::buttonClicked (juce::Button* button)
{
    // The button has already toggled when the click arrives, so this is the new state.
    const bool state = button->getToggleState();
    auto* e = engine();

    for (int k = 0; k < corvane::numStrings; ++k)
    {
        if (button != &stringToggles[(size_t) k])
            continue;
        stringButtonStates[(size_t) k] = state;
        // Tells the last tone going off from one of several. With two strings on, releasing the
        // first sends the remaining set to the engine; releasing the second takes the "All off"
        // path below.
        const bool anyOn = std::find (stringButtonStates.begin(), stringButtonStates.end(), true) != stringButtonStates.end();
        if (state)
            allOffToggle.setToggleState (false, juce::dontSendNotification);
        if (anyOn)
        {
            if (e != nullptr)
                e->setStringTones (stringButtonStates);
        }
        else
        {
            // Notifies on purpose: this method runs again for "All off", which silences the engine
            // and clears the buttons, so there is one path for ending the tones.
            allOffToggle.setToggleState (true, juce::sendNotificationSync);
        }
        return;
    }

    if (button == &allOffToggle)
    {
        if (! state)
        {
            allOffToggle.setToggleState (true, juce::dontSendNotification); // on exactly while no tone is
            return;
        }
        if (e != nullptr)
            e->allTonesOff();
        resetStringButtons();
    }
    else if (button == &sourceRawToggle)
    {
        // Acts on a real change alone. A repeated click on the selected source, or the report from
        // the button being switched off, passes without touching the recording.
        if (filteredSource && state)
        {
            stopActiveRecording();
            useRawSource();
        }
    }
    else if (button == &sourceFilteredToggle)
    {
        if (! filteredSource && state)
        {
            // The take has to end while its old source is still connected, so this comes before
            // the switch.
            stopActiveRecording();
            if (e != nullptr)
                e->startFilteredRecording(); // takes the recorder off the device
            filteredSource = true;
        }
    }
    else if (button == &startRecordingToggle)
    {
        if (! recordingActive && state)
            startRecording();
    }
    else if (button == &stopRecordingToggle)
    {
        // The flag makes Stop do nothing when no take is active, so a repeated click does not
        // offer the save dialog again.
        if (recordingActive && state)
        {
            if (recorderControl != nullptr && recorderControl->isWriting())
                recorderControl->stopRecording(); // offers the save dialog
            recordingActive = false;
        }
    }
    else if (button == &autoGainToggle)
    {
        // Switching "Auto" off keeps the gain the recorder has (0 after automatic gain) as a fixed one.
        const double gain = recorderControl != nullptr ? (double) recorderControl->getRecorder().recordingGain.load() : 0.0;
        // The gain read from the recorder is limited to the slider's range, so the slider and the
        // text can show the same value.
        setRecordingGain (state, state ? 0.0 : juce::jlimit (0.0, maxRecordingGain, gain));
        storeRecordingGain (state, state ? 0.0 : gain);
        settings.save();
    }
}

void guitarStringSoundsControl::sliderValueChanged (juce::Slider* slider)
{
    if (slider != &recordingLevelSlider)
        return; // the levels' sliders are their channels'

    // The recorder takes the gain as a float: that is what is stored.
    const double value = slider->getValue();
    const float gain = (float) value;
    // Exactly 0 means automatic gain. The slider moves in steps of 0.01, so the smallest fixed
    // gain does not round to 0 as a float.
    setRecordingGain (gain == 0.0f, value);
    // For a slider at 0.1 the stored number is about 0.1000000015, the float's value, while the
    // text shows 0.10.
    storeRecordingGain (gain == 0.0f, (double) gain);
    settings.save();
}

void guitarStringSoundsControl::labelTextChanged (juce::Label* label)
{
    if (label != recordingValueLabel.get())
        return;

    const auto text = label->getText();
    if (text == "Auto")
    {
        // Goes through the slider so that, when it moves, sliderValueChanged applies and stores
        // the automatic gain in the same way as a drag to the bottom.
        recordingLevelSlider.setValue (0.0, juce::sendNotificationSync);
        return;
    }
    // A decimal comma is read as a point; the slider keeps the value within 0 to
    // 500, and what it took decides the text (below 0 is automatic gain).
    double typed = corvane::ui::typedNumber (text);
    if (! std::isfinite (typed))
        typed = typed > 0.0 ? maxRecordingGain : 0.0; // "inf" is the top, "nan" no number
    // The slider limits and rounds the entry, and sliderValueChanged applies and stores the result
    // if it differs from the old value. Typing 1000 gives 500.00, and 7.256 gives 7.26.
    recordingLevelSlider.setValue (typed, juce::sendNotificationSync);
    showRecordingGain (recordingLevelSlider.getValue() == 0.0);
}
