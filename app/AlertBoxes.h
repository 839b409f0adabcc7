#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/**
    The program's warning boxes. Every failure the user must see goes through
    showWarningBox(), which by default runs a modal warning box of the framework.
    Tests install a handler to see title, message and buttons without a person
    clicking.
*/
namespace corvane::alerts
{

struct Request
{
    juce::String title;
    juce::String message;
    juce::StringArray buttons;
};

/** Returns the index of the button chosen (0 for the first). */
using Handler = std::function<int (const Request&)>;

int showWarningBox (const juce::String& title, const juce::String& message, const juce::StringArray& buttons);

/** Replaces the handler; an empty handler restores the modal box. */
void setHandler (Handler handler);

} // namespace corvane::alerts
