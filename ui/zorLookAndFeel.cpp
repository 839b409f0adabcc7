/*
 * Supplies fonts and custom painting that JUCE components request through these overrides. The two
 * fonts are built once in the constructor and handed out unchanged, while toggle buttons and group
 * outlines work out their geometry from the current size at each paint. The only state that
 * changes later is the list of slider text boxes, which grows as sliders ask for their labels.
 */
#include "zorLookAndFeel.h"

#include "DisplayShape.h"

zorLookAndFeel::zorLookAndFeel()
    : comboBoxFont (corvane::ui::regularFont (15.0f)),
      textButtonFont (corvane::ui::regularFont (15.0f))
{}

zorLookAndFeel::~zorLookAndFeel() = default;

juce::Font zorLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return textButtonFont;
}

juce::Font zorLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return comboBoxFont;
}

juce::Label* zorLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = LookAndFeel_V4::createSliderTextBox (slider);
    // A slider that rebuilds its text box asks again, so one slider can add several entries.
    createdSliderTextBoxes.add (label);
    return label;
}

void zorLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    const float h = (float) button.getHeight();
    // Text follows the height up to a cap: 16 px high gives 12 pt and a 13.2 px tick box; from 20
    // px on it stays at 15 pt and 16.5 px.
    const float fontSize = juce::jmin (15.0f, 0.75f * h);
    const float tickWidth = 1.1f * fontSize;

    drawTickBox (g, button, 4.0f, (h - tickWidth) * 0.5f, tickWidth, tickWidth, button.getToggleState(), button.isEnabled(), highlighted,
                 down);

    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.setFont (fontSize);
    // Must follow setColour, which would reset the opacity.
    if (! button.isEnabled())
        g.setOpacity (0.5f);

    g.drawFittedText (button.getButtonText(),
                      button.getLocalBounds().withTrimmedLeft (juce::roundToInt (tickWidth) + 10).withTrimmedRight (2),
                      juce::Justification::centredLeft, 10, 0.0f);
}

void zorLookAndFeel::drawGroupComponentOutline (juce::Graphics& g, int width, int height, const juce::String& text,
                                                const juce::Justification& position, juce::GroupComponent& group)
{
    const float x0 = 3.0f;
    const juce::Font f (15.0f, juce::Font::plain);
    const float y = f.getAscent() - 3.0f;
    const float w = juce::jmax (0.0f, (float) width - 6.0f);
    const float h = juce::jmax (0.0f, (float) height - y - 3.0f);
    // Halving the sides keeps opposite corners from overlapping: width 12 gives w = 6, so the
    // radius drops to 3.
    const float cs = juce::jmin (5.0f, w * 0.5f, h * 0.5f);
    const float cs2 = 2.0f * cs;

    float textW = 0.0f;
    // The 8 px pad the title; the cap keeps the gap clear of the corners. With w = 100 and cs = 5
    // it is at most 82.
    if (text.isNotEmpty())
        textW = juce::jmax (0.0f, juce::jmin (std::ceil (f.getStringWidthFloat (text)) + 8.0f, juce::jmax (0.0f, w - cs2 - 8.0f)));

    float textX = cs + 4.0f;
    if (position.testFlags (juce::Justification::horizontallyCentred))
        textX = cs + (w - cs2 - textW) * 0.5f;
    else if (position.testFlags (juce::Justification::right))
        textX = w - cs - textW - 4.0f;

    juce::Path p;
    // Runs clockwise from the title's right end to its left and stays open, leaving the gap for
    // the text.
    p.startNewSubPath (x0 + textX + textW, y);
    p.lineTo (x0 + w - cs, y);
    p.addArc (x0 + w - cs2, y, cs2, cs2, 0.0f, juce::MathConstants<float>::halfPi);
    p.lineTo (x0 + w, y + h - cs);
    p.addArc (x0 + w - cs2, y + h - cs2, cs2, cs2, juce::MathConstants<float>::halfPi, juce::MathConstants<float>::pi);
    p.lineTo (x0 + cs, y + h);
    p.addArc (x0, y + h - cs2, cs2, cs2, juce::MathConstants<float>::pi, juce::MathConstants<float>::pi * 1.5f);
    p.lineTo (x0, y + cs);
    p.addArc (x0, y, cs2, cs2, juce::MathConstants<float>::pi * 1.5f, juce::MathConstants<float>::twoPi);
    p.lineTo (x0 + textX, y);

    const float alpha = group.isEnabled() ? 1.0f : 0.5f;

    g.setColour (group.findColour (juce::GroupComponent::outlineColourId).withMultipliedAlpha (alpha));
    g.strokePath (p, juce::PathStrokeType (2.0f));

    g.setColour (group.findColour (juce::GroupComponent::textColourId).withMultipliedAlpha (alpha));
    g.setFont (f);
    g.drawText (text, juce::roundToInt (x0 + textX), 0, juce::roundToInt (textW), 15, juce::Justification::centred, true);
}
