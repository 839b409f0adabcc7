#include "zorAudioControlComponent.h"

#include "app/Globals.h"
#include "engine/tuneComponent.h"
#include "ui/PanelColours.h"

namespace
{
constexpr const char* use50Key = "use50HzFilter";
constexpr const char* use60Key = "use60HzFilter";
constexpr const char* preprocessingKey = "disableOsAudioPreProcessing";

} // namespace

zorAudioControlComponent::zorAudioControlComponent (std::shared_ptr<xmlCorvaneConfig> settings, std::shared_ptr<zorLookAndFeel> look)
    : lookAndFeel (std::move (look)), config (std::move (settings))
{
    deviceSelector = std::make_unique<juce::AudioDeviceSelectorComponent> (*getOrCreateAudioDeviceManager(),
                                                                           1, 2,   // inputs
                                                                           0, 2,   // outputs
                                                                           false,  // MIDI inputs
                                                                           false,  // MIDI output
                                                                           false,  // channels as stereo pairs
                                                                           false); // advanced options behind a button
    deviceSelector->setName ("pAudioDeviceSelectorComponent");
    deviceSelector->setBounds (1, 1, 330, 360);
    addAndMakeVisible (*deviceSelector);

    const auto setUp = [this] (juce::ToggleButton& toggle, const char* id, juce::Rectangle<int> bounds) {
        toggle.setComponentID (id);
        toggle.setColour (juce::ToggleButton::textColourId, corvane::colours::text);
        toggle.setBounds (bounds);
        toggle.addListener (this);
        addAndMakeVisible (toggle);
    };
    setUp (use50HzToggle, "Use_50_Hz_FilterToggleButton", { 1, 370, 150, 24 });
    setUp (use60HzToggle, "Use_60_Hz_FilterToggleButton", { 147, 370, 149, 24 });
    setUp (preprocessingToggle, "preProcessingToggleButton", { 1, 403, 231, 24 });

    probePreprocessing(); // applies the stored preprocessing choice where supported
    placeFilterToggles();
    setSize (600, 400);
    pollInputMeterOnlyWhenShown (*deviceSelector); // made hidden: a tab shows it when chosen

    const bool use50 = readSetting (use50Key);
    selectHumFilter50 (use50);
    use50HzToggle.setToggleState (use50, juce::dontSendNotification);
    const bool use60 = readSetting (use60Key);
    selectHumFilter60 (use60);
    use60HzToggle.setToggleState (use60, juce::dontSendNotification);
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
    auto* device = getOrCreateAudioDeviceManager()->getCurrentAudioDevice();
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
        const bool disable = readSetting (preprocessingKey);
        device->setAudioPreprocessingEnabled (! disable);
        preprocessingToggle.setToggleState (disable, juce::dontSendNotification);
    }
}

void zorAudioControlComponent::selectHumFilter50 (bool on)
{
    selectHumFilter (on, false);
}
void zorAudioControlComponent::selectHumFilter60 (bool on)
{
    selectHumFilter (on, true);
}

void zorAudioControlComponent::selectHumFilter (bool on, bool sixty)
{
    auto engine = globalTuneComponent;
    if (engine == nullptr)
        return;

    // The audio thread filters only while humFilterOn is set: clear it first and
    // set it again only after the new coefficients are in place, so it never
    // runs a half-made choice.
    engine->humFilterOn = false;
    auto& mine = sixty ? engine->use60HzFilter : engine->use50HzFilter;
    auto& other = sixty ? engine->use50HzFilter : engine->use60HzFilter;
    if (on && other.load())
        other = false;
    mine = on;
    engine->applyHumFilterChoice();
    engine->humFilterOn = engine->use50HzFilter.load() || engine->use60HzFilter.load();
}

void zorAudioControlComponent::buttonClicked (juce::Button* button)
{
    const bool on = button->getToggleState();

    if (button == &use50HzToggle || button == &use60HzToggle)
    {
        const bool sixty = button == &use60HzToggle;
        auto& otherToggle = sixty ? use50HzToggle : use60HzToggle;
        if (on && otherToggle.getToggleState())
        {
            otherToggle.setToggleState (false, juce::dontSendNotification);
            writeSetting (sixty ? use50Key : use60Key, false);
        }
        selectHumFilter (on, sixty);
        writeSetting (sixty ? use60Key : use50Key, on);
        config->save();
    }
    else if (button == &preprocessingToggle)
    {
        auto* device = getOrCreateAudioDeviceManager()->getCurrentAudioDevice();
        if (! preprocessingSupported || device == nullptr)
            return;
        device->setAudioPreprocessingEnabled (! on);
        writeSetting (preprocessingKey, on);
        config->save();
    }
}

bool zorAudioControlComponent::readSetting (const char* key) const
{
    auto* section = config != nullptr ? config->getAudioControl() : nullptr;
    return section != nullptr && section->getBoolAttribute (key); // "1", "true", "yes" ...
}

void zorAudioControlComponent::writeSetting (const char* key, bool value)
{
    if (auto* section = config != nullptr ? config->getAudioControl() : nullptr)
        section->setAttribute (key, value ? 1 : 0);
}
