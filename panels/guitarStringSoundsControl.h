#pragma once

#include "ui/zorLookAndFeel.h"
#include "config/xmlCorvaneConfig.h"
#include "analysis/GuitarStrings.h"
#include "EngineLink.h"
#include "recorder/AudioRecorderControl.h"
#include "SimpleLevelMeter.h"
#include "config/SettingsSection.h"
#include "ui/PanelWidgets.h"
#include "ui/RecordingSaveDialog.h"

#include <array>

/**
    The "Sound Control" tab: reference tones for any set of strings, the three
    levels of the output mix (strings, input, output) with their mutes, and the
    recorder (raw or filtered source, start and stop, fixed or automatic gain,
    level meter).

    It holds no audio logic: it writes the engine's tone and mix state, drives
    the recorder and asks the engine to start or stop the filtered feed. Every
    level, mute and gain is kept in the "SOUNDCONTROL" section and restored at
    construction. Message thread only.
*/
class guitarStringSoundsControl : public juce::Component,
                                  public juce::Label::Listener,
                                  public juce::Button::Listener,
                                  public juce::Slider::Listener,
                                  private corvane::EngineListener
{
public:
    /** `engine` may be empty (a panel built alone by a test). */
    guitarStringSoundsControl (std::shared_ptr<xmlCorvaneConfig> config, std::shared_ptr<zorLookAndFeel> lookAndFeel,
                               std::weak_ptr<corvane::TunerEngine> engine = {});
    ~guitarStringSoundsControl() override;

    /** Puts the recorder on the device (raw source) and restores the stored
        settings (the main window calls it right after creating the panel). */
    void attach();

    void paint (juce::Graphics&) override;
    void resized() override;
    void labelTextChanged (juce::Label*) override;
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;

    /** All tone buttons off (a new device rate ended every tone at once). */
    void resetStringButtons();
    /** The tone buttons' labels for a tuning. */
    void showTuning (const corvane::Tuning& tuning);
    void showRecordingGain (bool isAuto);

    /** The recording gain in force, shown and handed to the recorder: automatic,
        or fixed at `gain`. The one place the "Auto" state is set. */
    void setRecordingGain (bool isAuto, double gain);

    /** The panel's layout for a display shape (portrait: narrower than tall). */
    void layOut (bool portrait);

    // Program-wide states: which source is recorded, and whether "Start" is on.
    static bool filteredSource;
    static bool recordingActive;

private:
    // EngineListener
    void referenceTonesEnded() override { resetStringButtons(); }
    void tuningChanged (const corvane::Tuning& tuning) override { showTuning (tuning); }

    corvane::TunerEngine* engine() const { return engineLink.get(); }
    void restoreSettings();
    void stopActiveRecording();
    void useRawSource();
    void startRecording();
    void storeRecordingGain (bool isAuto, double gain);

    std::array<bool, corvane::numStrings> stringButtonStates {};
    bool autoGainState = true;
    std::shared_ptr<AudioRecorderControl> recorderControl;
    /** The recorder's save dialog while this tab lives (the recorder is the engine's and outlives it). */
    corvane::ui::RecordingSaveDialog saveDialog;
    corvane::SettingsSection settings;
    std::shared_ptr<zorLookAndFeel> lookAndFeel;

public:
    // The widgets, public so that tests and the main window can reach them.
    juce::GroupComponent playToneGroup, outputMixGroup;
    std::array<juce::ToggleButton, corvane::numStrings> stringToggles;
    corvane::ui::GainChannel strings, input, output; // the output mix's three levels
    std::array<juce::Label, corvane::numStrings> stringLabels;
    juce::GroupComponent recordGroup;
    juce::ToggleButton sourceRawToggle, sourceFilteredToggle, stopRecordingToggle;
    juce::Label rawSoundLabel, filteredSoundLabel, stopLabel;
    juce::GroupComponent recordLevelGroup;
    juce::Slider recordingLevelSlider;
    juce::ToggleButton startRecordingToggle;
    juce::Label startLabel;
    juce::ToggleButton allOffToggle;
    juce::Label allOffLabel;
    juce::ToggleButton autoGainToggle { "Auto" };
    std::unique_ptr<juce::Label> recordingValueLabel;
    std::shared_ptr<SimpleLevelMeter> levelMeter;

private:
    corvane::EngineLink engineLink; // last: unsubscribes before the widgets go

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (guitarStringSoundsControl)
};
