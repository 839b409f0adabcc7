#pragma once

#include "config/SettingsSection.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/**
    The widgets every panel builds, in the program's style: each helper gives the
    widget its component ID, colours, font and place, adds it to the panel and
    shows it. What differs between panels (a tooltip, a radio group, a focus
    order) the panel sets on the widget afterwards.
*/
namespace corvane::ui
{

/** A group's outline and title. */
void addGroup (juce::Component& panel, juce::GroupComponent& group, const juce::String& id, const juce::String& text,
               juce::Rectangle<int> bounds);

/** A label in the regular face at 15 points, in the text colour. */
void addLabel (juce::Component& panel, juce::Label& label, const juce::String& id, const juce::String& text, juce::Rectangle<int> bounds,
               juce::Justification justification = juce::Justification::centredLeft);

/** A toggle whose clicks go to `listener`. */
void addToggle (juce::Component& panel, juce::ToggleButton& toggle, const juce::String& id, juce::Rectangle<int> bounds,
                juce::Button::Listener* listener);

/** A list whose choices go to `listener`. */
void addList (juce::Component& panel, juce::ComboBox& list, const juce::String& id, juce::Rectangle<int> bounds,
              juce::Justification justification, juce::ComboBox::Listener* listener);

/** Plus and minus buttons stepping a value from `low` to `high` (55 x 24 at `topLeft`). */
void addStepper (juce::Component& panel, juce::Slider& stepper, const juce::String& id, double low, double high, double step,
                 juce::Point<int> topLeft, juce::Slider::Listener* listener);

/** A one-line field for a typed value, centred. */
void addValueField (juce::Component& panel, juce::TextEditor& field, const juce::String& id, juce::Rectangle<int> bounds);

/** A typed number as the fields read it: a decimal comma is a point; text
    that is no number reads as 0. */
double typedNumber (const juce::String& text);

/** The box showing a slider's value, made by the look-and-feel in force for
    the panel (the framework's default while the panel has no parent). */
std::unique_ptr<juce::Label> addValueBox (juce::Component& panel, juce::Slider& slider, juce::Rectangle<int> bounds);

/** Where a widget goes in a portrait and in a landscape display. */
struct Place
{
    juce::Component* component;
    juce::Rectangle<int> portrait, landscape;
};

/** Puts each widget where the display's shape wants it. */
void placeFor (bool portrait, std::initializer_list<Place> places);

/**
    A level: its name, a vertical gain slider from 0 to 1 with its value box
    (two decimals) and a "Mute" toggle under it, stored under two keys of a
    settings section, which the channel writes: every change by the user is
    written and saved at once, and whoever applies the level (the engine)
    listens to the two keys.
*/
class GainChannel : private juce::Button::Listener, private juce::Slider::Listener
{
public:
    struct Widgets
    {
        const char* nameId;
        const char* name;
        juce::Rectangle<int> nameBounds;
        const char* sliderId;
        const char* sliderTooltip;
        juce::Point<int> sliderTopLeft; // 48 x 67, the value box (48 x 20) right above it
        const char* muteId;
        const char* muteTooltip;
        juce::Rectangle<int> muteBounds;
        const char* muteKey;
        const char* gainKey;
    };

    GainChannel() = default;
    ~GainChannel() override;

    /** Builds the widgets on `panel`; `settings` outlives the channel. */
    void build (juce::Component& panel, const Widgets& widgets, SettingsSection& settings);

    /** Shows the stored mute and gain. */
    void restore();

    juce::Label name;
    juce::Slider slider;
    std::unique_ptr<juce::Label> valueBox;
    juce::ToggleButton mute { "Mute" };

private:
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;

    SettingsSection* settings = nullptr;
    const char* muteKey = nullptr;
    const char* gainKey = nullptr;
};

} // namespace corvane::ui
