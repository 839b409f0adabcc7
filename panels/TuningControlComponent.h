#pragma once

#include "EngineLink.h"
#include "config/TuningSettings.h"
#include "ui/Layout.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The "Tuning" tab: the tuning (a preset, or "Custom" with each string's note),
    the reference pitch A4, the capo, and how off-tune values are shown (Hz or
    cents, with the in-tune tolerance for cents).

    Every choice goes to the engine at once, which stores it in the "TUNING"
    section. A choice the tuner cannot read is refused: the message line says
    why and the widgets show the tuning still in use. The same line tells when
    the chosen hum filter weakens a string of the tuning. Message thread only.
*/
class TuningControlComponent : public juce::Component,
                               public juce::ComboBox::Listener,
                               public juce::Button::Listener,
                               public juce::Slider::Listener,
                               public juce::TextEditor::Listener
{
public:
    /** `engine` may be empty (a panel built alone by a test). */
    explicit TuningControlComponent (std::weak_ptr<corvane::TunerEngine> engine = {});
    ~TuningControlComponent() override;

    /** Shows the engine's tuning settings (the engine read them at its start). */
    void loadSettings();

    void paint (juce::Graphics&) override;
    void visibilityChanged() override;
    void comboBoxChanged (juce::ComboBox*) override;
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;

    static constexpr int width = corvane::layout::tuningTab.width, height = corvane::layout::tuningTab.height;
    /** The tuning list's id of "Custom" (presets have 1 .. number of presets). */
    static int customId();

    juce::GroupComponent tuningGroup, pitchGroup, readoutGroup;
    juce::ComboBox tuningList;
    juce::Label tuningNotesLabel, customNotesLabel;
    std::array<juce::ComboBox, corvane::numStrings> noteLists;
    juce::Label a4Label, capoLabel, unitLabel, toleranceLabel;
    juce::TextEditor a4Field;
    juce::Slider a4Stepper;
    juce::ComboBox capoList;
    juce::ToggleButton hzToggle, centsToggle, strobeToggle;
    juce::Slider toleranceSlider;
    juce::Label messageLabel;

private:
    /** Sends the settings to the engine; on refusal shows why and restores. */
    void apply (corvane::TuningSettings settings);
    /** The widgets as the engine's settings are (no notifications). */
    void showSettings (const corvane::TuningSettings& settings);
    void showMessage (const juce::String& text);
    void applyA4Field();
    corvane::TuningSettings current() const;

    corvane::TunerEngine* engine() const { return engineLink.get(); }

    bool showing = false; // widgets being set from settings: their callbacks do nothing
    corvane::EngineLink engineLink;
};
