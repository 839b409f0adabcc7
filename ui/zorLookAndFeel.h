#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The program's drawing style: LookAndFeel_V4's dark scheme with 15-point fonts
    for text buttons and combo boxes, a toggle button whose text scales with its
    height, and group outlines with the title set into the top line.
*/
class zorLookAndFeel : public juce::LookAndFeel_V4
{
public:
    zorLookAndFeel();
    ~zorLookAndFeel() override;

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    void drawGroupComponentOutline (juce::Graphics&, int width, int height, const juce::String& text, const juce::Justification&,
                                    juce::GroupComponent&) override;

    /** Every label made by createSliderTextBox, in creation order (not owned). */
    const juce::Array<juce::Label*>& getCreatedSliderTextBoxes() const { return createdSliderTextBoxes; }

private:
    juce::Font comboBoxFont;
    juce::Font textButtonFont;
    juce::Array<juce::Label*> createdSliderTextBoxes;
};
