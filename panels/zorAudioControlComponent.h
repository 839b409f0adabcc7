#pragma once

#include "ui/zorLookAndFeel.h"
#include "config/SettingsSection.h"
#include "config/xmlCorvaneConfig.h"

#include <juce_audio_utils/juce_audio_utils.h>

/**
    The "Audio Control" tab: the framework's device selector on the program's one
    device manager, the mains-hum filter (off, 50 Hz or 60 Hz) and, where the
    device supports it, switching off the system's audio preprocessing.

    The three choices live in the "AUDIOCONTROL" section, which this panel
    writes; they are shown at construction. The engine listens to the hum
    filter's keys, and a device or rate chosen in the selector reaches it
    through the device manager's change message: this panel never calls it.
    Message thread only.
*/
class zorAudioControlComponent : public juce::Component, public juce::Button::Listener
{
public:
    zorAudioControlComponent (std::shared_ptr<xmlCorvaneConfig> config, std::shared_ptr<zorLookAndFeel> lookAndFeel,
                              std::shared_ptr<juce::AudioDeviceManager> deviceManager);
    ~zorAudioControlComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;
    void buttonClicked (juce::Button*) override;

    /** Puts the toggles 15 pixels above and 9 below the selector's lower edge. */
    void placeFilterToggles();

    /** Asks the current device whether it supports switching its preprocessing,
        shows or hides the toggle accordingly and applies the stored choice. */
    void probePreprocessing();

    bool isPreprocessingSupported() const { return preprocessingSupported; }

private:
    void colourSelectorLabels (juce::Component& component);
    /** The selector's input level meter wakes the message thread 20 times a
        second for as long as it exists, shown or not: it polls only while this
        tab is shown. */
    void pollInputMeterOnlyWhenShown (juce::Component& component);

    std::shared_ptr<zorLookAndFeel> lookAndFeel;
    std::shared_ptr<juce::AudioDeviceManager> deviceManager;
    corvane::SettingsSection settings;
    bool preprocessingSupported = false;
    bool preprocessingSupportedBefore = false;
    bool preprocessingSupportChanged = false;
    int labelColourId = juce::Label::textColourId;
    juce::Colour labelColour = juce::Colours::cornflowerblue;

public:
    // The widgets, public so that tests and the main window can reach them.
    std::unique_ptr<juce::AudioDeviceSelectorComponent> deviceSelector;
    juce::ToggleButton use50HzToggle { "Use 50 Hz Filter" };
    juce::ToggleButton use60HzToggle { "Use 60 Hz Filter" };
    juce::ToggleButton preprocessingToggle { "Disable OS audio preprocessing" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (zorAudioControlComponent)
};
