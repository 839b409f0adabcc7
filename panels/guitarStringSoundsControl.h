#pragma once

#include "app/zorLookAndFeel.h"
#include "config/xmlCorvaneConfig.h"
#include "analysis/GuitarStrings.h"
#include "engine/SoundPanelHooks.h"
#include "recorder/AudioRecorderControl.h"
#include "recorder/SimpleLevelMeter.h"
#include "config/SettingsSection.h"
#include "ui/PanelWidgets.h"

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
                                  public corvane::SoundPanelHooks
{
public:
    guitarStringSoundsControl (std::shared_ptr<xmlCorvaneConfig> config, std::shared_ptr<zorLookAndFeel> lookAndFeel);
    ~guitarStringSoundsControl() override;

    /** Registers with the engine and the recorder and restores the stored settings;
        the panel must be owned by a shared pointer by then (the main window calls
        it right after creating the panel). */
    void attach();

    void paint (juce::Graphics&) override;
    void resized() override;
    void labelTextChanged (juce::Label*) override;
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;

    void resetStringButtons() override;
    void showTuning (const corvane::Tuning& tuning) override;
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
    void restoreSettings();
    void stopActiveRecording();
    void useRawSource();
    void startRecording();
    void storeRecordingGain (bool isAuto, double gain);

    std::array<bool, corvane::numStrings> stringButtonStates {};
    bool autoGainState = true;
    std::shared_ptr<AudioRecorderControl> recorderControl;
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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (guitarStringSoundsControl)
};
