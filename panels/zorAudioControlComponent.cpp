#include "zorAudioControlComponent.h"

#include "config/SettingsKeys.h"
#include "ui/PanelColours.h"
#include "ui/PanelWidgets.h"

namespace
{
namespace key = corvane::settingsKeys::audio;
} // namespace

zorAudioControlComponent::zorAudioControlComponent (std::shared_ptr<xmlCorvaneConfig> config, std::shared_ptr<zorLookAndFeel> look,
                                                    std::shared_ptr<juce::AudioDeviceManager> manager)
    : lookAndFeel (std::move (look)),
      deviceManager (std::move (manager)),
      settings (std::move (config), corvane::settingsKeys::section::audio, "the Audio Control tab")
{
    jassert (deviceManager != nullptr);
    deviceSelector = std::make_unique<juce::AudioDeviceSelectorComponent> (*deviceManager, 1, 2, // inputs
                                                                           0, 2,                 // outputs
                                                                           false,                // MIDI inputs
                                                                           false,                // MIDI output
                                                                           false,                // channels as stereo pairs
                                                                           false);               // advanced options behind a button
    deviceSelector->setName ("pAudioDeviceSelectorComponent");
    deviceSelector->setBounds (1, 1, 330, 360);
    addAndMakeVisible (*deviceSelector);

    corvane::ui::addToggle (*this, use50HzToggle, "Use_50_Hz_FilterToggleButton", { 1, 370, 150, 24 }, this);
    corvane::ui::addToggle (*this, use60HzToggle, "Use_60_Hz_FilterToggleButton", { 147, 370, 149, 24 }, this);
    corvane::ui::addToggle (*this, preprocessingToggle, "preProcessingToggleButton", { 1, 403, 231, 24 }, this);

    probePreprocessing(); // applies the stored preprocessing choice where supported
    placeFilterToggles();
    setSize (600, 400);
    pollInputMeterOnlyWhenShown (*deviceSelector); // made hidden: a tab shows it when chosen

    // The engine applies the stored choice itself (both stored on: 60 Hz wins).
    use50HzToggle.setToggleState (settings.readBool (key::use50HzFilter), juce::dontSendNotification);
    use60HzToggle.setToggleState (settings.readBool (key::use60HzFilter), juce::dontSendNotification);
}

zorAudioControlComponent::~zorAudioControlComponent()
{
    lookAndFeel.reset();
    deviceSelector.reset();
}

void zorAudioControlComponent::paint (juce::Graphics& g)
{
    g.fillAll (corvane::colours::panelBackground);
    // The selector makes new labels whenever another device type or device is
    // chosen: colour them at every paint.
    if (deviceSelector != nullptr)
        colourSelectorLabels (*deviceSelector);
}

void zorAudioControlComponent::colourSelectorLabels (juce::Component& component)
{
    for (auto* child : component.getChildren())
    {
        if (child->getNumChildComponents() > 0)
            colourSelectorLabels (*child);
        else if (auto* label = dynamic_cast<juce::Label*> (child))
            if (label->findColour (labelColourId) != labelColour)
                label->setColour (labelColourId, labelColour);
    }
}

void zorAudioControlComponent::visibilityChanged()
{
    if (deviceSelector != nullptr)
        pollInputMeterOnlyWhenShown (*deviceSelector);
}

void zorAudioControlComponent::pollInputMeterOnlyWhenShown (juce::Component& component)
{
    // The meter is the selector's only child that is also a timer.
    constexpr int meterTicksPerSecond = 20; // the framework's own rate for it
    for (auto* child : component.getChildren())
    {
        if (auto* meter = dynamic_cast<juce::Timer*> (child))
        {
            if (isVisible())
                meter->startTimerHz (meterTicksPerSecond);
            else
                meter->stopTimer();
        }
        pollInputMeterOnlyWhenShown (*child);
    }
}

void zorAudioControlComponent::resized()
{
    placeFilterToggles();
    probePreprocessing();
}

void zorAudioControlComponent::placeFilterToggles()
{
    const int h = deviceSelector->getHeight();
    use50HzToggle.setBounds (1, h - 15, 150, 24);
    use60HzToggle.setBounds (147, h - 15, 149, 24);
    preprocessingToggle.setBounds (1, h + 9, 231, 24);
}

void zorAudioControlComponent::probePreprocessing()
{
    auto* device = deviceManager->getCurrentAudioDevice();
    if (device == nullptr)
        return;

    // Asking switches preprocessing on where it is supported (ALSA and JACK
    // report no support), so the stored choice is applied again after every
    // probe: the toggle never claims what the device does not do.
    const bool supported = device->setAudioPreprocessingEnabled (true);
    preprocessingSupportChanged = supported != preprocessingSupportedBefore;
    preprocessingSupportedBefore = supported;
    preprocessingSupported = supported;

    preprocessingToggle.setEnabled (supported);
    preprocessingToggle.setVisible (supported);
    if (supported)
    {
        const bool disable = settings.readBool (key::disablePreprocessing);
        device->setAudioPreprocessingEnabled (! disable);
        preprocessingToggle.setToggleState (disable, juce::dontSendNotification);
    }
}

void zorAudioControlComponent::buttonClicked (juce::Button* button)
{
    const bool on = button->getToggleState();

    if (button == &use50HzToggle || button == &use60HzToggle)
    {
        // One of the two at most: switching one on switches the other off;
        // switching one off leaves the other as it is. The engine hears the
        // keys: the new one is stored first, so that (both on: 60 Hz wins) a
        // switch from one to the other never passes through no filter.
        const bool sixty = button == &use60HzToggle;
        auto& otherToggle = sixty ? use50HzToggle : use60HzToggle;
        settings.write (sixty ? key::use60HzFilter : key::use50HzFilter, on);
        if (on && otherToggle.getToggleState())
        {
            otherToggle.setToggleState (false, juce::dontSendNotification);
            settings.write (sixty ? key::use50HzFilter : key::use60HzFilter, false);
        }
        settings.save();
    }
    else if (button == &preprocessingToggle)
    {
        auto* device = deviceManager->getCurrentAudioDevice();
        if (! preprocessingSupported || device == nullptr)
            return;
        device->setAudioPreprocessingEnabled (! on);
        settings.write (key::disablePreprocessing, on);
        settings.save();
    }
}
