#include "guitarStringSoundsControl.h"

#include "analysis/formatFixed.h"
#include "app/Globals.h"
#include "ui/UserAlerts.h"
#include "engine/tuneComponent.h"
#include "ui/DisplayShape.h"
#include "ui/PanelColours.h"

#include <cmath>

bool guitarStringSoundsControl::filteredSource = false;
bool guitarStringSoundsControl::recordingActive = false;

namespace
{
// Settings keys of the "SOUNDCONTROL" section.
constexpr const char* autoGainKey = "autoGain";
constexpr const char* recordingGainKey = "recordingGain";
constexpr const char* muteStringsKey = "muteStrings";
constexpr const char* stringGainKey = "stringGain";
constexpr const char* muteInputKey = "muteInput";
constexpr const char* inputGainKey = "inputGain";
constexpr const char* muteOutputKey = "muteOutput";
constexpr const char* outputGainKey = "outputGain";

constexpr double maxRecordingGain = 500.0;
constexpr double recordingGainAtMiddle = 10.0;

juce::String twoDecimals (double v)
{
    return formatFixed (v, 2);
}

/** The engine, when there is one (tests may build the panel without). */
tuneComponent* engine()
{
    return globalTuneComponent.get();
}
} // namespace

guitarStringSoundsControl::guitarStringSoundsControl (std::shared_ptr<xmlCorvaneConfig> settings, std::shared_ptr<zorLookAndFeel> look)
    : config (std::move (settings)), lookAndFeel (std::move (look))
{
    using namespace corvane;
    if (auto* e = engine())
        recorderControl = e->getRecorderControl();

    const auto group = [this] (juce::GroupComponent& g, const char* id, const char* text, juce::Rectangle<int> bounds) {
        g.setComponentID (id);
        g.setText (text);
        g.setColour (juce::GroupComponent::outlineColourId, colours::groupOutline);
        g.setColour (juce::GroupComponent::textColourId, colours::text);
        g.setBounds (bounds);
        addAndMakeVisible (g);
    };
    const auto toggle = [this] (juce::ToggleButton& b, const juce::String& id, const juce::String& tooltip, juce::Rectangle<int> bounds) {
        b.setComponentID (id);
        b.setTooltip (tooltip);
        b.setColour (juce::ToggleButton::textColourId, colours::text);
        b.setBounds (bounds);
        b.addListener (this);
        addAndMakeVisible (b);
    };
    const auto label = [this] (juce::Label& l, const juce::String& id, const juce::String& text, juce::Rectangle<int> bounds) {
        l.setComponentID (id);
        l.setText (text, juce::dontSendNotification);
        l.setFont (ui::regularFont (15.0f));
        l.setJustificationType (juce::Justification::centred);
        l.setEditable (false, false, false);
        l.setColour (juce::Label::textColourId, colours::text);
        l.setColour (juce::TextEditor::textColourId, juce::Colours::black);
        l.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
        l.setBounds (bounds);
        addAndMakeVisible (l);
    };
    const auto slider = [this] (juce::Slider& s, const char* id, const char* tooltip, juce::Rectangle<int> bounds, juce::Colour track) {
        s.setComponentID (id);
        s.setTooltip (tooltip);
        s.setRange (0.0, 1.0, 0.1);
        s.setSliderStyle (juce::Slider::LinearVertical);
        s.setTextBoxStyle (juce::Slider::NoTextBox, false, 80, 20);
        s.setColour (juce::Slider::backgroundColourId, colours::sliderBackground);
        s.setColour (juce::Slider::trackColourId, track);
        s.setColour (juce::Slider::textBoxTextColourId, colours::text);
        s.setBounds (bounds);
        s.addListener (this);
        addAndMakeVisible (s);
    };

    group (playToneGroup, "PlayToneGroupComponent", "Play tone for guitar string", { 0, 8, 296, 80 });
    group (outputMixGroup, "outputMixGroupComponent", "Output mix", { 0, 89, 296, 176 });
    for (int k = 0; k < numStrings; ++k)
        toggle (stringToggles[(size_t) k], juce::String (stringNames[k]) + "soundToggleButton",
                juce::String ("Play guitar string ") + stringNames[k] + " sound", { 18 + 37 * k, 52, 28, 24 });
    slider (stringSlider, "stringSlider", "Guitar strings sound level", { 20, 159, 48, 67 }, colours::sliderBackground);
    slider (inputSlider, "inputSlider", "Input sound level.", { 122, 159, 48, 67 }, colours::sliderBackground);
    label (stringsVolLabel, "stringsVolLabel", "Strings", { 17, 111, 54, 26 });
    label (inputVolLabel, "inputVolLabel", "Input", { 116, 111, 59, 24 });
    toggle (inputMuteToggle, "inputMuteToggleButton", "Mute input", { 116, 226, 60, 24 });
    inputMuteToggle.setToggleState (true, juce::dontSendNotification);
    toggle (stringsMuteToggle, "stringsMuteToggleButton", "Mute guitar strings sound", { 16, 226, 60, 24 });
    label (outputVolLabel, "outputVolLabel", "Output", { 214, 111, 64, 24 });
    slider (outputSlider, "outputSlider", "Output sound level.", { 222, 159, 48, 67 }, colours::sliderBackground);
    toggle (outputMuteToggle, "outputMuteToggleButton", "Mute output", { 216, 226, 60, 24 });
    for (int k = 0; k < numStrings; ++k)
        label (stringLabels[(size_t) k], juce::String (stringNames[k]) + "label", stringNames[k], { 14 + 37 * k, 29, 28, 16 });

    group (recordGroup, "recordGroupComponent", "Record", {});
    recordGroup.setTextLabelPosition (juce::Justification::centredLeft);
    toggle (sourceRawToggle, "sourceRawToggleButton", {}, {});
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
    group (recordLevelGroup, "recordLevelGroupComponent", "Recording level", {});
    slider (recordingLevelSlider, "recordingLevelSlider", "Recording sound gain. 0.00 = Auto Gain.", {}, colours::accent);
    recordingLevelSlider.setRange (0.0, maxRecordingGain, 0.01);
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

    // The value labels come from the slider text-box factory of the look-and-feel
    // in force now (the framework's default: the panel has no parent yet).
    const auto valueLabel = [this] (juce::Slider& s, juce::Rectangle<int> bounds) {
        std::unique_ptr<juce::Label> l (getLookAndFeel().createSliderTextBox (s));
        l->setEditable (true, true, false);
        l->setKeyboardType (juce::TextInputTarget::decimalKeyboard);
        l->setColour (juce::Label::textColourId, colours::text);
        l->setBounds (bounds);
        l->addListener (this);
        addAndMakeVisible (*l);
        return l;
    };
    stringValueLabel = valueLabel (stringSlider, { 20, 139, 48, 20 });
    inputValueLabel = valueLabel (inputSlider, { 122, 139, 48, 20 });
    outputValueLabel = valueLabel (outputSlider, { 222, 139, 48, 20 });
    recordingValueLabel = valueLabel (recordingLevelSlider, {});

    levelMeter = std::make_shared<SimpleLevelMeter> (recorderControl);
    addAndMakeVisible (*levelMeter);

    layOut (ui::mainDisplayIsPortrait());
}

guitarStringSoundsControl::~guitarStringSoundsControl()
{
    if (recorderControl != nullptr)
        recorderControl->getRecorder().setLevelMeter (nullptr);
    levelMeter.reset();
    recorderControl.reset();
}

void guitarStringSoundsControl::attach()
{
    // The recorder feeds the meter; the engine resets the tone buttons on a rate change.
    if (recorderControl != nullptr)
    {
        recorderControl->getRecorder().setLevelMeter (levelMeter.get());
        // A recording that could not be saved where the user chose is kept; the
        // user is told where, through the program's warning boxes.
        recorderControl->onWarning = [] (const juce::String& title, const juce::String& message) { corvane::alerts::showWarningBox (title, message, { "OK" }); };
    }
    recordingLevelSlider.setValue (0.0, juce::dontSendNotification);

    useRawSource();
    restoreSettings();
}

void guitarStringSoundsControl::restoreSettings()
{
    auto* section = config != nullptr ? config->getSoundControl() : nullptr;
    const auto readBool = [section] (const char* key) { return section != nullptr && section->getBoolAttribute (key); };
    const auto readDouble = [section] (const char* key) { return section != nullptr ? section->getDoubleAttribute (key) : 0.0; };
    const auto hasKey = [section] (const char* key) { return section != nullptr && section->hasAttribute (key); };
    auto* e = engine();

    // Recording gain: automatic unless a fixed gain above 0 is stored.
    const bool storedAuto = readBool (autoGainKey);
    autoGainToggle.setToggleState (storedAuto, juce::dontSendNotification);
    const double storedGain = readDouble (recordingGainKey);
    auto* recorder = recorderControl != nullptr ? &recorderControl->getRecorder() : nullptr;
    if (storedAuto || ! hasKey (recordingGainKey) || ! (storedGain > 0.0))
    {
        if (recorder != nullptr)
        {
            recorder->recordingGain = 0.0f;
            recorder->autoGain = true;
        }
        recordingLevelSlider.setValue (0.0, juce::dontSendNotification);
        recordingValueLabel->setText ("Auto", juce::dontSendNotification);
        autoGainToggle.setToggleState (true, juce::dontSendNotification);
        autoGainState = true;
        if (section != nullptr)
        {
            section->setAttribute (autoGainKey, 1);
            xmlCorvaneConfig::setDouble (*section, recordingGainKey, 0.0);
        }
    }
    else
    {
        if (recorder != nullptr)
        {
            recorder->recordingGain = (float) storedGain;
            recorder->autoGain = false;
        }
        recordingLevelSlider.setValue (storedGain, juce::dontSendNotification);
        recordingValueLabel->setText (twoDecimals (storedGain), juce::dontSendNotification);
        autoGainState = false;
    }

    muteStringsState = readBool (muteStringsKey);
    if (e != nullptr)
        e->tones.setMuteStrings (muteStringsState);
    stringsMuteToggle.setToggleState (muteStringsState, juce::dontSendNotification);

    const double stringGain = readDouble (stringGainKey);
    stringValueLabel->setText (twoDecimals (stringGain), juce::dontSendNotification);
    stringSlider.setValue (stringGain, juce::dontSendNotification);
    if (e != nullptr)
        e->tones.stringGain = muteStringsState ? 0.0f : (float) stringGain;
    recomputeToneAmplitude();

    muteInputState = readBool (muteInputKey);
    if (e != nullptr)
        e->muteInput = muteInputState;
    inputMuteToggle.setToggleState (muteInputState, juce::dontSendNotification);

    const double inputGain = readDouble (inputGainKey);
    inputValueLabel->setText (twoDecimals (inputGain), juce::dontSendNotification);
    inputSlider.setValue (inputGain, juce::dontSendNotification);
    if (e != nullptr)
        e->inputGain = muteInputState ? 0.0f : (float) inputGain;

    muteOutputState = readBool (muteOutputKey);
    if (e != nullptr)
        e->setMuteOutput (muteOutputState);
    outputMuteToggle.setToggleState (muteOutputState, juce::dontSendNotification);

    const double outputGain = readDouble (outputGainKey);
    outputValueLabel->setText (twoDecimals (outputGain), juce::dontSendNotification);
    outputSlider.setValue (outputGain, juce::dontSendNotification);
    if (e != nullptr)
        e->tones.outputGain = muteOutputState ? 0.0f : (float) outputGain;
    recomputeToneAmplitude();
}

void guitarStringSoundsControl::recomputeToneAmplitude()
{
    if (auto* e = engine())
        e->tones.recomputeToneAmplitude();
}

void guitarStringSoundsControl::paint (juce::Graphics& g)
{
    g.fillAll (corvane::colours::panelBackground);
}

void guitarStringSoundsControl::resized()
{
}

void guitarStringSoundsControl::layOut (bool portrait)
{
    struct Place
    {
        juce::Component* component;
        juce::Rectangle<int> portrait, landscape;
    };
    const Place places[] = {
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
    };
    for (const auto& p : places)
        p.component->setBounds (portrait ? p.portrait : p.landscape);
    recordingLevelSlider.setSliderStyle (portrait ? juce::Slider::LinearHorizontal : juce::Slider::LinearVertical);
    setSize (portrait ? 300 : 558, portrait ? 430 : 295);
}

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

void guitarStringSoundsControl::resetStringButtons()
{
    for (auto& b : stringToggles)
        b.setToggleState (false, juce::dontSendNotification);
    stringButtonStates.fill (false);
}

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

void guitarStringSoundsControl::stopActiveRecording()
{
    if (! recordingActive)
        return;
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
        e->stopFilteredRecording();
        if (! e->isRecorderOnDevice())
            e->putRecorderOnDevice();
    }
    filteredSource = false;
}

void guitarStringSoundsControl::startRecording()
{
    if (recorderControl == nullptr)
        return;
    if (! recorderControl->isWriting())
    {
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
    recordingActive = true;
}

void guitarStringSoundsControl::buttonClicked (juce::Button* button)
{
    const bool state = button->getToggleState();
    auto* e = engine();

    for (int k = 0; k < corvane::numStrings; ++k)
    {
        if (button != &stringToggles[(size_t) k])
            continue;
        stringButtonStates[(size_t) k] = state;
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
            e->tones.allTonesOff();
        resetStringButtons();
    }
    else if (button == &inputMuteToggle)
    {
        muteInputState = state;
        if (e != nullptr)
        {
            e->muteInput = state;
            if (! state)
                e->inputGain = (float) inputSlider.getValue();
        }
        writeSetting (muteInputKey, state);
        save();
    }
    else if (button == &stringsMuteToggle)
    {
        muteStringsState = state;
        if (e != nullptr)
        {
            e->tones.setMuteStrings (state); // fades the tones out or in when audible
            if (! state)
            {
                e->tones.stringGain = (float) stringSlider.getValue();
                recomputeToneAmplitude();
            }
        }
        writeSetting (muteStringsKey, state);
        save();
    }
    else if (button == &outputMuteToggle)
    {
        muteOutputState = state;
        if (e != nullptr)
        {
            e->setMuteOutput (state);
            if (! state)
            {
                e->tones.outputGain = (float) outputSlider.getValue();
                recomputeToneAmplitude();
            }
        }
        writeSetting (muteOutputKey, state);
        save();
    }
    else if (button == &sourceRawToggle)
    {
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
        if (recordingActive && state)
        {
            if (recorderControl != nullptr && recorderControl->isWriting())
                recorderControl->stopRecording(); // offers the save dialog
            recordingActive = false;
        }
    }
    else if (button == &autoGainToggle)
    {
        auto* recorder = recorderControl != nullptr ? &recorderControl->getRecorder() : nullptr;
        if (! state)
        {
            const float gain = recorder != nullptr ? recorder->recordingGain.load() : 0.0f;
            if (recorder != nullptr)
                recorder->autoGain = false;
            recordingLevelSlider.setValue (juce::jlimit (0.0, maxRecordingGain, (double) gain), juce::dontSendNotification);
            writeSetting (autoGainKey, false);
            writeSetting (recordingGainKey, (double) gain);
        }
        else
        {
            if (recorder != nullptr)
            {
                recorder->recordingGain = 0.0f;
                recorder->autoGain = true;
            }
            recordingLevelSlider.setValue (0.0, juce::dontSendNotification);
            writeSetting (autoGainKey, true);
            writeSetting (recordingGainKey, 0.0);
        }
        autoGainState = state;
        showRecordingGain (state);
        save();
    }
}

void guitarStringSoundsControl::sliderValueChanged (juce::Slider* slider)
{
    const double v = slider->getValue();
    auto* e = engine();

    if (slider == &stringSlider)
    {
        stringValueLabel->setText (twoDecimals (v), juce::dontSendNotification);
        if (! muteStringsState && e != nullptr)
        {
            e->tones.stringGain = (float) v;
            recomputeToneAmplitude();
        }
        writeSetting (stringGainKey, v);
        save();
    }
    else if (slider == &inputSlider)
    {
        inputValueLabel->setText (twoDecimals (v), juce::dontSendNotification);
        if (! muteInputState && e != nullptr)
            e->inputGain = (float) v;
        writeSetting (inputGainKey, v);
        save();
    }
    else if (slider == &outputSlider)
    {
        outputValueLabel->setText (twoDecimals (v), juce::dontSendNotification);
        if (! muteOutputState && e != nullptr)
        {
            e->tones.outputGain = (float) v;
            recomputeToneAmplitude();
        }
        writeSetting (outputGainKey, v);
        save();
    }
    else if (slider == &recordingLevelSlider)
    {
        const float g = (float) v;
        const bool isAuto = g == 0.0f;
        if (recorderControl != nullptr)
        {
            recorderControl->getRecorder().recordingGain = g;
            recorderControl->getRecorder().autoGain = isAuto;
        }
        if (isAuto != autoGainState)
            autoGainToggle.setToggleState (isAuto, juce::dontSendNotification);
        autoGainState = isAuto;
        if (isAuto)
            recordingValueLabel->setText ("Auto", juce::dontSendNotification);
        else
            recordingValueLabel->setText (twoDecimals (v), juce::dontSendNotification);
        writeSetting (autoGainKey, isAuto);
        writeSetting (recordingGainKey, (double) g);
        save();
    }
}

void guitarStringSoundsControl::labelTextChanged (juce::Label* label)
{
    if (label != recordingValueLabel.get())
        return; // the level labels' edits change nothing: their sliders are the controls

    const auto text = label->getText();
    if (text == "Auto")
    {
        recordingLevelSlider.setValue (0.0, juce::sendNotificationSync);
        return;
    }
    // A decimal comma is read as a point; the slider keeps the value within 0 to
    // 500, and what it took decides the text (below 0 is automatic gain).
    double typed = text.replaceCharacter (',', '.').getDoubleValue();
    if (! std::isfinite (typed))
        typed = typed > 0.0 ? maxRecordingGain : 0.0; // "inf" is the top, "nan" no number
    recordingLevelSlider.setValue (typed, juce::sendNotificationSync);
    showRecordingGain (recordingLevelSlider.getValue() == 0.0);
}

void guitarStringSoundsControl::writeSetting (const char* key, double value)
{
    if (auto* section = config != nullptr ? config->getSoundControl() : nullptr)
        xmlCorvaneConfig::setDouble (*section, key, value);
}

void guitarStringSoundsControl::writeSetting (const char* key, bool value)
{
    if (auto* section = config != nullptr ? config->getSoundControl() : nullptr)
        section->setAttribute (key, value ? 1 : 0);
}

void guitarStringSoundsControl::save()
{
    if (config != nullptr)
        config->save();
}
