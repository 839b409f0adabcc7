/*
 * Configures widgets that the caller owns and attaches them to a panel, so the helpers keep no
 * state of their own. The gain channel builds on them and ties a slider, a mute toggle and a
 * separate value box to two settings keys. Its build() must come first, since restore() and both
 * callbacks go through the settings pointer stored there. After that, values flow from the
 * settings to the widgets in restore(), and from the widgets back to the settings in the
 * callbacks.
 */
#include "PanelWidgets.h"

#include "DisplayShape.h"
#include "PanelColours.h"
#include "analysis/formatFixed.h"

namespace corvane::ui
{

void addGroup (juce::Component& panel, juce::GroupComponent& group, const juce::String& id, const juce::String& text,
               juce::Rectangle<int> bounds)
{
    group.setComponentID (id);
    group.setText (text);
    group.setColour (juce::GroupComponent::outlineColourId, colours::groupOutline);
    group.setColour (juce::GroupComponent::textColourId, colours::text);
    group.setBounds (bounds);
    panel.addAndMakeVisible (group);
}

void addLabel (juce::Component& panel, juce::Label& label, const juce::String& id, const juce::String& text, juce::Rectangle<int> bounds,
               juce::Justification justification)
{
    label.setComponentID (id);
    label.setText (text, juce::dontSendNotification);
    label.setFont (regularFont (15.0f));
    label.setJustificationType (justification);
    label.setEditable (false, false, false);
    label.setColour (juce::Label::textColourId, colours::text);
    label.setColour (juce::TextEditor::textColourId, juce::Colours::black);
    label.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    label.setBounds (bounds);
    panel.addAndMakeVisible (label);
}

void addToggle (juce::Component& panel, juce::ToggleButton& toggle, const juce::String& id, juce::Rectangle<int> bounds,
                juce::Button::Listener* listener)
{
    toggle.setComponentID (id);
    toggle.setColour (juce::ToggleButton::textColourId, colours::text);
    toggle.setBounds (bounds);
    // The toggle keeps a plain pointer to the listener, so a listener that dies before the toggle
    // must remove itself first.
    toggle.addListener (listener);
    panel.addAndMakeVisible (toggle);
}

void addList (juce::Component& panel, juce::ComboBox& list, const juce::String& id, juce::Rectangle<int> bounds,
              juce::Justification justification, juce::ComboBox::Listener* listener)
{
    list.setComponentID (id);
    list.setEditableText (false);
    list.setJustificationType (justification);
    list.setColour (juce::ComboBox::textColourId, colours::text);
    list.addListener (listener);
    list.setBounds (bounds);
    panel.addAndMakeVisible (list);
}

void addStepper (juce::Component& panel, juce::Slider& stepper, const juce::String& id, double low, double high, double step,
                 juce::Point<int> topLeft, juce::Slider::Listener* listener)
{
    stepper.setComponentID (id);
    stepper.setSliderStyle (juce::Slider::IncDecButtons);
    stepper.setRange (low, high, step);
    stepper.setColour (juce::Slider::textBoxTextColourId, colours::text);
    stepper.setColour (juce::Slider::textBoxHighlightColourId, colours::accent);
    stepper.addListener (listener);
    stepper.setBounds (topLeft.x, topLeft.y, 55, 24);
    panel.addAndMakeVisible (stepper);
}

void addValueField (juce::Component& panel, juce::TextEditor& field, const juce::String& id, juce::Rectangle<int> bounds)
{
    field.setComponentID (id);
    field.setMultiLine (false);
    field.setReturnKeyStartsNewLine (false);
    field.setColour (juce::TextEditor::textColourId, colours::text);
    field.setColour (juce::TextEditor::highlightColourId, colours::accent);
    field.setJustification (juce::Justification::centred);
    field.setBounds (bounds);
    panel.addAndMakeVisible (field);
}

double typedNumber (const juce::String& text)
{
    // "2,5" reads as 2.5. A comma is not taken as a thousands separator, so "1,234" reads as
    // 1.234.
    return text.replaceCharacter (',', '.').getDoubleValue();
}

std::unique_ptr<juce::Label> addValueBox (juce::Component& panel, juce::Slider& slider, juce::Rectangle<int> bounds)
{
    // The look-and-feel hands over a newly made label, which the unique_ptr owns from here on. The
    // panel only shows it, so the caller must keep the returned pointer: destroying the label also
    // takes it off the panel. Nothing here links the label to later slider changes, so the caller
    // updates its text.
    std::unique_ptr<juce::Label> box (panel.getLookAndFeel().createSliderTextBox (slider));
    box->setKeyboardType (juce::TextInputTarget::decimalKeyboard);
    box->setBounds (bounds);
    panel.addAndMakeVisible (*box);
    return box;
}

void placeFor (bool portrait, std::initializer_list<Place> places)
{
    // The components are used unchecked, so none may be null. Bounds are relative to each
    // component's own parent.
    for (const auto& p : places)
        p.component->setBounds (portrait ? p.portrait : p.landscape);
}

//==============================================================================
GainChannel::~GainChannel()
{
    // Both widgets are public members that hold a pointer to this channel as listener, so they are
    // detached before any part of it is destroyed.
    mute.removeListener (this);
    slider.removeListener (this);
}

void GainChannel::build (juce::Component& panel, const Widgets& w, SettingsSection& section)
{
    // Stored before the listeners are attached, because the callbacks use them unchecked. The keys
    // are kept as pointers, not copies, so their text must outlive the channel.
    settings = &section;
    muteKey = w.muteKey;
    gainKey = w.gainKey;

    slider.setComponentID (w.sliderId);
    slider.setTooltip (w.sliderTooltip);
    slider.setRange (0.0, 1.0, 0.1);
    slider.setSliderStyle (juce::Slider::LinearVertical);
    // The slider's own text box is off because a separate label above it shows the value.
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 80, 20);
    slider.setColour (juce::Slider::backgroundColourId, colours::sliderBackground);
    slider.setColour (juce::Slider::trackColourId, colours::sliderBackground);
    slider.setColour (juce::Slider::textBoxTextColourId, colours::text);
    slider.setBounds (w.sliderTopLeft.x, w.sliderTopLeft.y, 48, 67);
    slider.addListener (this);
    panel.addAndMakeVisible (slider);

    addLabel (panel, name, w.nameId, w.name, w.nameBounds, juce::Justification::centred);
    addToggle (panel, mute, w.muteId, w.muteBounds, this);
    mute.setTooltip (w.muteTooltip);

    // The value box's edits change nothing: the slider is the control.
    valueBox = addValueBox (panel, slider, { w.sliderTopLeft.x, w.sliderTopLeft.y - 20, 48, 20 });
    // One click or a double click opens the editor, and losing focus keeps the typed text. That
    // text stays until restore() or a slider change overwrites it.
    valueBox->setEditable (true, true, false);
    valueBox->setColour (juce::Label::textColourId, colours::text);
}

void GainChannel::restore()
{
    // Setting the widgets silently keeps restore() from calling the callbacks, which would write
    // back and save what was just read.
    mute.setToggleState (settings->readBool (muteKey), juce::dontSendNotification);
    const double gain = settings->readDouble (gainKey);
    valueBox->setText (formatFixed (gain, 2), juce::dontSendNotification);
    // The slider snaps to its 0.1 step while the box shows the stored figure: a stored 0.27 puts
    // the slider at 0.3.
    slider.setValue (gain, juce::dontSendNotification);
}

void GainChannel::buttonClicked (juce::Button*)
{
    // The toggle has already flipped when this is called, so its state is the new one.
    settings->write (muteKey, mute.getToggleState());
    settings->save();
}

void GainChannel::sliderValueChanged (juce::Slider*)
{
    // Runs for each change of value, also during a drag, so moving from 0.2 to 0.5 can save at
    // 0.3, 0.4 and 0.5.
    const double gain = slider.getValue();
    valueBox->setText (formatFixed (gain, 2), juce::dontSendNotification);
    settings->write (gainKey, gain);
    settings->save();
}

} // namespace corvane::ui
