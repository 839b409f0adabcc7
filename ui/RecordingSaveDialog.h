#pragma once

#include "recorder/AudioRecorderControl.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace corvane::ui
{

/**
    The save dialog "Save Audio File as..." the recorder offers when a take
    stops: the framework's asynchronous FileChooser (the system's own dialog
    where there is one), proposing the file the recorder control names. The
    recorder knows no window: the Sound Control tab owns this dialog and gives
    the control its chooser (AudioRecorderControl::setSaveChooser), taking it
    back when the tab goes. One dialog at a time; an open one closes with its
    owner, unanswered. Message thread.
*/
class RecordingSaveDialog
{
public:
    /** Shows the dialog; `closed` gets the file chosen, or an empty File when cancelled. */
    void show (const juce::File& proposedFile, std::function<void (const juce::File&)> closed);

    /** show() as the recorder control's save chooser; valid while this dialog lives. */
    AudioRecorderControl::SaveChooser chooser();

private:
    std::unique_ptr<juce::FileChooser> fileChooser;
};

} // namespace corvane::ui
