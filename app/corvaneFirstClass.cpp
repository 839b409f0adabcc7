#include "corvaneFirstClass.h"

#include "Globals.h"
#include "ui/UserAlerts.h"
#include "engine/tuneComponent.h"
#include "panels/TuningControlComponent.h"
#include "panels/aboutPage.h"
#include "panels/displayControlComponent.h"
#include "panels/guitarStringSoundsControl.h"
#include "panels/zorAudioControlComponent.h"
#include "ui/DisplayShape.h"
#include "ui/PanelColours.h"

namespace
{
const juce::Colour tabColour = corvane::colours::panelBackground;

} // namespace

corvaneFirstClass::corvaneFirstClass()
    : juce::DocumentWindow (juce::JUCEApplicationBase::getInstance() != nullptr
                                ? juce::JUCEApplicationBase::getInstance()->getApplicationName() + " v. " + juce::JUCEApplicationBase::getInstance()->getApplicationVersion()
                                : juce::String ("Corvane v. " JUCE_APPLICATION_VERSION_STRING),
                            juce::Colours::lightgrey, juce::DocumentWindow::allButtons, true)
{
    deviceManager = getOrCreateAudioDeviceManager();
    lookAndFeel = std::make_shared<zorLookAndFeel>();
    config = std::make_shared<xmlCorvaneConfig>();
    // A save can fail inside an analysis pass (the end of Auto Calibrate, under
    // the message-manager lock): the warning is shown from the message loop.
    config->setProblemHandler ([] (const juce::String& title, const juce::String& message) {
        juce::MessageManager::callAsync ([title, message] { corvane::alerts::showWarningBox (title, message, { "OK" }); });
    });

    tabs = std::make_shared<zorTabbedComponent> (juce::Component::SafePointer<corvaneFirstClass> (this));
    tabs->setTabBarDepth (tabBarDepth);

    globalTuneComponent = std::make_shared<tuneComponent> (config, deviceManager);

    auto soundPanel = std::make_shared<guitarStringSoundsControl> (config, lookAndFeel);
    soundControlPanel = soundPanel;
    globalTuneComponent->setSoundControlPanel (soundPanel);
    soundPanel->attach();
    auto displayPanel = std::make_shared<displayControlComponent> (config, lookAndFeel);
    displayControlPanel = displayPanel;
    audioControlPanel = std::make_shared<zorAudioControlComponent> (config, lookAndFeel);
    helpPanel = std::make_shared<aboutPage>();
    auto tuning = std::make_shared<TuningControlComponent>();
    tuningPanel = tuning;

    tabs->addTab ("Tune", tabColour, globalTuneComponent.get(), false);
    tabs->addTab ("Sound Control", tabColour, soundControlPanel.get(), false);
    tabs->addTab ("Display Control", tabColour, displayControlPanel.get(), false);
    colourLabels (displayControlPanel.get());
    tabs->addTab ("Audio Control", tabColour, audioControlPanel.get(), false);
    tabs->addTab ("Help", tabColour, helpPanel.get(), false);
    colourLabels (helpPanel.get());
    tabs->addTab ("Tuning", tabColour, tuningPanel.get(), false);

    tabs->getTabbedButtonBar().setCurrentTabIndex (0, true);

    setupAudioChannels (1, 1);
    initialised = true;
    globalTuneComponent->setDisplayPanel (displayPanel);

    contentBounds = contentSizeForTab (0, false);
    setSize (contentBounds.getWidth(), contentBounds.getHeight());
    centreWithSize (558, 295);
    setUsingNativeTitleBar (true);
    setTitleBarButtonsRequired (juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true);
    setResizable (false, false);
    setVisible (true);
    setContentNonOwned (tabs.get(), true);
    audioControlPanel->resized();
    setLookAndFeel (lookAndFeel.get());
    displayPanel->loadSettings();
    tuning->loadSettings();
}

corvaneFirstClass::~corvaneFirstClass()
{
    // The engine first: it stops its thread and the audio while the device
    // manager, the settings and the panels still exist.
    globalTuneComponent.reset();

    setLookAndFeel (nullptr);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    clearContentComponent();

    helpPanel.reset();
    tuningPanel.reset();
    displayControlPanel.reset();
    soundControlPanel.reset();
    audioControlPanel.reset();
    config.reset();
    tabs.reset();
    lookAndFeel.reset();
}

void corvaneFirstClass::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

void corvaneFirstClass::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);
}

void corvaneFirstClass::resized()
{
    if (tabs != nullptr)
        tabs->setBounds (contentBounds);
    juce::DocumentWindow::resized();
}

juce::Rectangle<int> corvaneFirstClass::contentSizeForTab (int tabIndex, bool portrait)
{
    switch (tabIndex)
    {
        case 0: return { 0, 0, tuneComponent::pictureWidth, tuneComponent::pictureHeight + tabBarDepth };
        case 1: return portrait ? juce::Rectangle<int> (0, 0, 300, 430) : juce::Rectangle<int> (0, 0, 558, 295);
        case 2: return portrait ? juce::Rectangle<int> (0, 0, 346, 468) : juce::Rectangle<int> (0, 0, 528, 325);
        case 3: return { 0, 0, 330, 400 };
        case 4: return { 0, 0, 300, 260 };
        case 5: return { 0, 0, TuningControlComponent::width, TuningControlComponent::height };
        default: return {};
    }
}

void corvaneFirstClass::tabChanged (int newTabIndex)
{
    currentTab = newTabIndex;
    if (! initialised)
        return;

    auto size = contentSizeForTab (newTabIndex, corvane::ui::mainDisplayIsPortrait());
    if (size.isEmpty())
        size = contentBounds.withZeroOrigin();

    contentBounds = size;
    if (auto* content = getContentComponent())
        content->setSize (size.getWidth(), size.getHeight()); // the window follows its content
    resized();
}

void corvaneFirstClass::colourLabels (juce::Component* component)
{
    if (component == nullptr)
        return;

    for (auto* child : component->getChildren())
    {
        if (child->getNumChildComponents() > 0)
            colourLabels (child);
        else if (auto* label = dynamic_cast<juce::Label*> (child))
            label->setColour (labelColourId, labelColour);
    }
}

juce::String corvaneFirstClass::defaultDeviceName (juce::AudioDeviceManager& manager, bool forInput)
{
    juce::AudioIODeviceType* type = nullptr;
    auto& types = manager.getAvailableDeviceTypes();
    for (auto* t : types)
        if (t->getTypeName() == manager.getCurrentAudioDeviceType())
            type = t;
    if (type == nullptr && ! types.isEmpty())
        type = types.getFirst();
    if (type == nullptr)
        return {};

    const auto names = type->getDeviceNames (forInput);
    const int index = type->getDefaultDeviceIndex (forInput);
    return juce::isPositiveAndBelow (index, names.size()) ? names[index] : juce::String();
}

void corvaneFirstClass::setupAudioChannels (int numInputChannels, int numOutputChannels)
{
    auto manager = getOrCreateAudioDeviceManager();

    for (auto* type : manager->getAvailableDeviceTypes())
        if (type->getTypeName() == "DirectSound")
            manager->setCurrentAudioDeviceType (type->getTypeName(), true);

    if (! engineAudioSetupDone && globalTuneComponent != nullptr)
    {
        globalTuneComponent->setupAudio();
        engineAudioSetupDone = true;
    }

    if (manager->getCurrentAudioDevice() == nullptr)
    {
        manager->initialise (numInputChannels, numOutputChannels, nullptr, true);
        return;
    }

    auto setup = manager->getAudioDeviceSetup();
    if (setup.inputChannels.countNumberOfSetBits() == numInputChannels && setup.outputChannels.countNumberOfSetBits() == numOutputChannels)
        return;

    const bool hadInputs = setup.inputChannels.countNumberOfSetBits() > 0;
    const bool hadOutputs = setup.outputChannels.countNumberOfSetBits() > 0;

    if (manager->initialise (numInputChannels, numOutputChannels, nullptr, true).isNotEmpty())
        return;

    setup.inputChannels.clear();
    setup.inputChannels.setRange (0, numInputChannels, true);
    setup.outputChannels.clear();
    setup.outputChannels.setRange (0, numOutputChannels, true);

    if (! hadInputs && numInputChannels > 0 && setup.inputDeviceName.isEmpty())
        setup.inputDeviceName = defaultDeviceName (*manager, true);
    if (! hadOutputs && numOutputChannels > 0 && setup.outputDeviceName.isEmpty())
        setup.outputDeviceName = defaultDeviceName (*manager, false);

    manager->setAudioDeviceSetup (setup, false);
}
