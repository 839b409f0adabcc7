#pragma once

#include "ui/zorLookAndFeel.h"
#include "zorTabbedComponent.h"

#include <juce_audio_devices/juce_audio_devices.h>

class EngineNotices;
class xmlCorvaneConfig; // its header names namespace corvane, which app/Main.cpp must not see

/**
    The main window: builds the settings, the engine and the panels, shows them in
    six tabs and sizes itself to the tab shown. Message thread only.
*/
class corvaneFirstClass : public juce::DocumentWindow
{
public:
    corvaneFirstClass();
    ~corvaneFirstClass() override;

    void closeButtonPressed() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Records the tab and, once the window is built, resizes to the tab's size. */
    void tabChanged (int newTabIndex);

    /** Colours every childless Label below `component`. */
    void colourLabels (juce::Component* component);

    static void setupAudioChannels (int numInputChannels, int numOutputChannels);
    static juce::String defaultDeviceName (juce::AudioDeviceManager& manager, bool forInput);

    /** Content size of a tab; `portrait` when the main display is narrower than tall. */
    static juce::Rectangle<int> contentSizeForTab (int tabIndex, bool portrait);

    int getCurrentTab() const { return currentTab; }
    juce::Rectangle<int> getContentBounds() const { return contentBounds; }
    bool isInitialised() const { return initialised; }
    zorTabbedComponent* getTabs() const { return tabs.get(); }

private:
    std::shared_ptr<juce::AudioDeviceManager> deviceManager; // outlives the engine and panels
    std::shared_ptr<zorLookAndFeel> lookAndFeel;
    std::shared_ptr<zorTabbedComponent> tabs;
    std::shared_ptr<xmlCorvaneConfig> config;
    std::unique_ptr<EngineNotices> engineNotices;
    std::shared_ptr<juce::Component> tuneView;
    std::shared_ptr<juce::Component> audioControlPanel;
    std::shared_ptr<juce::Component> soundControlPanel;
    std::shared_ptr<juce::Component> displayControlPanel;
    std::shared_ptr<juce::Component> helpPanel;
    std::shared_ptr<juce::Component> tuningPanel;
    int currentTab = 0;
    juce::Rectangle<int> contentBounds;
    bool initialised = false;
    int labelColourId = juce::Label::textColourId;
    juce::Colour labelColour = juce::Colours::cornflowerblue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (corvaneFirstClass)
};
