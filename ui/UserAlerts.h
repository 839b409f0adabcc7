#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/**
    How the engine, the recorder and the panels tell the user about a failure:
    every warning goes through showWarningBox(), which hands it to the installed
    handler. The application installs the framework's modal warning boxes at
    start (app/AlertBoxes.h); tests install a handler that records title,
    message and buttons. With no handler installed nothing is shown. A warning
    that stops holding while its box is open is withdrawn (withdrawWarning).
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

/** The chosen button's index, or -1 when no handler is installed. Message thread. */
int showWarningBox (const juce::String& title, const juce::String& message, const juce::StringArray& buttons);

/** A warning with the one button "OK" (the recorder's failures, for one). */
void showWarning (const juce::String& title, const juce::String& message);

/** Replaces the handler (an empty one: nothing is shown). */
void setHandler (Handler handler);

/** Told that every warning with a title no longer holds (the device it was about
    is back): a box still showing one closes as if dismissed. */
using WithdrawHandler = std::function<void (const juce::String& title)>;

/** Closes the boxes still showing a warning with this title. Message thread. */
void withdrawWarning (const juce::String& title);

/** Replaces who closes withdrawn warnings (installed beside the handler). */
void setWithdrawHandler (WithdrawHandler handler);

} // namespace corvane::alerts
