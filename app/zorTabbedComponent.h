#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class corvaneFirstClass;

/** The main window's tab control. It shows the five contents without owning them,
    and reports tab changes to the window while the window still exists. */
class zorTabbedComponent : public juce::TabbedComponent
{
public:
    explicit zorTabbedComponent (juce::Component::SafePointer<corvaneFirstClass> owner);
    ~zorTabbedComponent() override;

    void currentTabChanged (int newCurrentTabIndex, const juce::String& newCurrentTabName) override;

private:
    juce::Component::SafePointer<corvaneFirstClass> owner;
};
