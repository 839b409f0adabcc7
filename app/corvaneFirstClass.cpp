/*
 * Builds the main window in dependency order, settings and engine before the panels that use them,
 * and takes it down starting with what reads the engine. A tab change arrives at tabChanged(),
 * which looks the tab's size up in the layout table and stores it in contentBounds, from which
 * resized() lays out the tabs. The initialised flag keeps tab changes during construction from
 * resizing anything. The static audio functions work on the device manager; setupAudioChannels()
 * lets the engine set up its audio first, so the engine has to exist by then.
 */
#include "corvaneFirstClass.h"

#include "EngineNotices.h"
#include "GlobalEngine.h"
#include "config/xmlCorvaneConfig.h"
#include "Globals.h"
#include "ui/UserAlerts.h"
#include "engine/TunerEngine.h"
#include "panels/TuningControlComponent.h"
#include "panels/aboutPage.h"
#include "panels/displayControlComponent.h"
#include "panels/guitarStringSoundsControl.h"
#include "panels/tuneComponent.h"
#include "panels/zorAudioControlComponent.h"
#include "ui/DisplayShape.h"
#include "ui/Layout.h"
#include "ui/PanelColours.h"

namespace
{
const juce::Colour tabColour = corvane::colours::panelBackground;

} // namespace

corvaneFirstClass::corvaneFirstClass()
    : juce::DocumentWindow (corvane::layout::windowTitle (JUCE_APPLICATION_VERSION_STRING), juce::Colours::lightgrey,
                            juce::DocumentWindow::allButtons, true)
{
    deviceManager = getOrCreateAudioDeviceManager();
    lookAndFeel = std::make_shared<zorLookAndFeel>();
    config = std::make_shared<xmlCorvaneConfig>();
    // A save may come while a panel or the engine is amid a change: the warning
    // is shown from the message loop.
    config->setProblemHandler ([] (const juce::String& title, const juce::String& message) {
        // Both strings are captured by value, because the handler's references may be gone by the
        // time the message loop runs this.
        juce::MessageManager::callAsync ([title, message] { corvane::alerts::showWarningBox (title, message, { "OK" }); });
    });

    tabs = std::make_shared<zorTabbedComponent> (juce::Component::SafePointer<corvaneFirstClass> (this));
    tabs->setTabBarDepth (corvane::layout::tabBarDepth);

    globalEngine = std::make_shared<corvane::TunerEngine> (config, deviceManager);
    engineNotices = std::make_unique<EngineNotices> (globalEngine); // before the device set-up warns
    tuneView = std::make_shared<tuneComponent> (*globalEngine);

    // The panels hold the engine weakly and subscribe to its events themselves.
    auto soundPanel = std::make_shared<guitarStringSoundsControl> (config, lookAndFeel, globalEngine);
    soundControlPanel = soundPanel;
    soundPanel->attach();
    auto displayPanel = std::make_shared<displayControlComponent> (config, lookAndFeel, globalEngine);
    displayControlPanel = displayPanel;
    audioControlPanel = std::make_shared<zorAudioControlComponent> (config, lookAndFeel, deviceManager);
    helpPanel = std::make_shared<aboutPage>();
    auto tuning = std::make_shared<TuningControlComponent> (globalEngine);
    tuningPanel = tuning;

    // The tab order must match corvane::layout::tabs, since contentSizeForTab() finds sizes by the
    // same index. Passing false leaves deletion to this class's shared pointers. Adding the first
    // tab also selects it, so tabChanged() is already called here.
    tabs->addTab (corvane::layout::tabs[0].name, tabColour, tuneView.get(), false);
    tabs->addTab (corvane::layout::tabs[1].name, tabColour, soundControlPanel.get(), false);
    tabs->addTab (corvane::layout::tabs[2].name, tabColour, displayControlPanel.get(), false);
    // Reaches only the labels that exist at this moment, so it has to follow the panel's
    // construction.
    colourLabels (displayControlPanel.get());
    tabs->addTab (corvane::layout::tabs[3].name, tabColour, audioControlPanel.get(), false);
    tabs->addTab (corvane::layout::tabs[4].name, tabColour, helpPanel.get(), false);
    colourLabels (helpPanel.get());
    tabs->addTab (corvane::layout::tabs[5].name, tabColour, tuningPanel.get(), false);

    tabs->getTabbedButtonBar().setCurrentTabIndex (0, true);

    setupAudioChannels (1, 1);
    // From here on tabChanged() resizes the window; earlier calls only recorded the index.
    initialised = true;

    contentBounds = contentSizeForTab (0, false);
    setSize (contentBounds.getWidth(), contentBounds.getHeight());
    centreWithSize (corvane::layout::soundTab.width, corvane::layout::soundTab.height);
    setUsingNativeTitleBar (true);
    setTitleBarButtonsRequired (juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true);
    setResizable (false, false);
    setVisible (true);
    // Passing true makes the window keep fitting its content, which lets tabChanged() size the
    // window through the content alone.
    setContentNonOwned (tabs.get(), true);
    audioControlPanel->resized();
    setLookAndFeel (lookAndFeel.get());
    displayPanel->loadSettings();
    tuning->loadSettings();
}

corvaneFirstClass::~corvaneFirstClass()
{
    // The engine first: it stops its thread and the audio while the device
    // manager, the settings and the panels still exist. What reads it goes before it.
    tuneView.reset();
    engineNotices.reset();
    globalEngine.reset();

    // JUCE expects no component to use a look-and-feel when it is deleted, so the links are cut
    // well before lookAndFeel.reset().
    setLookAndFeel (nullptr);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    // Only detaches the tabs, which were set as non-owned content; tabs.reset() below frees them.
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
    // There may be no application object, as in the stall probe; the close button then does
    // nothing. The window never deletes itself here.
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
    // An index outside the table, such as -1 for no tab, gives an empty rectangle, which
    // tabChanged() answers by keeping the current size.
    if (tabIndex < 0 || tabIndex >= corvane::layout::numTabs)
        return {};
    const auto& tab = corvane::layout::tabs[tabIndex];
    const auto size = portrait ? tab.portrait : tab.landscape;
    return { 0, 0, size.width, size.height };
}

void corvaneFirstClass::tabChanged (int newTabIndex)
{
    currentTab = newTabIndex;
    if (! initialised)
        return;

    auto size = contentSizeForTab (newTabIndex, corvane::ui::mainDisplayIsPortrait());
    if (size.isEmpty())
        size = contentBounds.withZeroOrigin();

    // Stored before the content is resized: that resize can run resized(), which would otherwise
    // put the old bounds back on the tabs.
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
        // A component with children is searched but not coloured itself, so a label with its text
        // editor open, which is then a child, is passed over.
        if (child->getNumChildComponents() > 0)
            colourLabels (child);
        else if (auto* label = dynamic_cast<juce::Label*> (child))
            label->setColour (labelColourId, labelColour);
    }
}

juce::String corvaneFirstClass::defaultDeviceName (juce::AudioDeviceManager& manager, bool forInput)
{
    juce::AudioIODeviceType* type = nullptr;
    // This call also scans for devices if that has not happened yet, which getDeviceNames() below
    // relies on.
    auto& types = manager.getAvailableDeviceTypes();
    for (auto* t : types)
        if (t->getTypeName() == manager.getCurrentAudioDeviceType())
            type = t;
    // When no type matches the manager's current one, the first available type stands in.
    if (type == nullptr && ! types.isEmpty())
        type = types.getFirst();
    if (type == nullptr)
        return {};

    const auto names = type->getDeviceNames (forInput);
    const int index = type->getDefaultDeviceIndex (forInput);
    // An index of -1, or 0 with an empty list, gives an empty name.
    return juce::isPositiveAndBelow (index, names.size()) ? names[index] : juce::String();
}

void corvaneFirstClass::setupAudioChannels (int numInputChannels, int numOutputChannels)
{
    auto manager = getOrCreateAudioDeviceManager();

    // DirectSound exists only on Windows; elsewhere nothing matches and the current type stays.
    for (auto* type : manager->getAvailableDeviceTypes())
        if (type->getTypeName() == "DirectSound")
            manager->setCurrentAudioDeviceType (type->getTypeName(), true);

    // While the flag stays set, repeated calls skip this step. A call made without an engine
    // leaves the flag alone, so a later call can still do it.
    if (! engineAudioSetupDone && globalEngine != nullptr)
    {
        globalEngine->setupAudio();
        engineAudioSetupDone = true;
    }

    if (manager->getCurrentAudioDevice() == nullptr)
    {
        manager->initialise (numInputChannels, numOutputChannels, nullptr, true);
        return;
    }

    auto setup = manager->getAudioDeviceSetup();
    // Compares how many channels are on, not which: a device using only its second input already
    // satisfies a request for one input and is not reopened.
    if (setup.inputChannels.countNumberOfSetBits() == numInputChannels && setup.outputChannels.countNumberOfSetBits() == numOutputChannels)
        return;

    // Noted from the setup copied before initialise() below, which may change the manager's own.
    const bool hadInputs = setup.inputChannels.countNumberOfSetBits() > 0;
    const bool hadOutputs = setup.outputChannels.countNumberOfSetBits() > 0;

    // initialise() returns an error text on failure, and an empty string on success.
    if (manager->initialise (numInputChannels, numOutputChannels, nullptr, true).isNotEmpty())
        return;

    setup.inputChannels.clear();
    // Selects channels from the first upwards: a count of 1 turns on bit 0 alone.
    setup.inputChannels.setRange (0, numInputChannels, true);
    setup.outputChannels.clear();
    setup.outputChannels.setRange (0, numOutputChannels, true);

    // A default device is filled in only for a direction that was off, is now wanted and has no
    // name; a device already named is kept.
    if (! hadInputs && numInputChannels > 0 && setup.inputDeviceName.isEmpty())
        setup.inputDeviceName = defaultDeviceName (*manager, true);
    if (! hadOutputs && numOutputChannels > 0 && setup.outputDeviceName.isEmpty())
        setup.outputDeviceName = defaultDeviceName (*manager, false);

    // Passing false keeps this from being recorded as the user's explicit choice of device.
    manager->setAudioDeviceSetup (setup, false);
}
