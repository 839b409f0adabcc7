/*
 * Forwards tab changes to the window through a safe pointer that reads as null once the window is
 * gone, so late changes are dropped.
 */
#include "zorTabbedComponent.h"

#include "corvaneFirstClass.h"

zorTabbedComponent::zorTabbedComponent (juce::Component::SafePointer<corvaneFirstClass> window)
    : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop),
      owner (window)
{}

zorTabbedComponent::~zorTabbedComponent()
{
    owner = nullptr;
}

void zorTabbedComponent::currentTabChanged (int newCurrentTabIndex, const juce::String&)
{
    if (auto* window = owner.getComponent())
        window->tabChanged (newCurrentTabIndex);
}
