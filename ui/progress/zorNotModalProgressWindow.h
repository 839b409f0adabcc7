#pragma once

#include "zorThreadWithProgressWindow.h"

/** How a zorNotModalProgressWindow reports to its owner. */
class zorNotModalProgressWindowCallBacks
{
public:
    /** On the window's thread, every `secondsPerCallBack` seconds of a countdown. */
    virtual void progressStepCallBack (bool) {}
    /** On the message thread, once the window has closed. */
    virtual void progressFinishedCallBack (bool userPressedCancel) {}
    virtual ~zorNotModalProgressWindowCallBacks() = default;
};

/**
    A non-modal progress window. In countdown mode its thread advances the bar once
    a second for `numberOfSeconds` seconds, calling the owner back every
    `secondsPerCallBack` seconds, and ends with "Done!". In busy mode without
    callbacks no thread runs: the owner drives `progress` and sets
    `finishRequested` when it is done. The window shows itself at construction.
*/
class zorNotModalProgressWindow : public zorThreadWithProgressWindow
{
public:
    zorNotModalProgressWindow (const juce::String& title, const juce::String& message, bool busyMode, int numberOfSeconds,
                               zorNotModalProgressWindowCallBacks* callBacks, int secondsPerCallBack, bool hasCancelButton,
                               const juce::String& cancelButtonText);
    ~zorNotModalProgressWindow() override;

    void run() override;
    void threadComplete (bool userPressedCancel) override;

private:
    const int numberOfSeconds;
    const int secondsPerCallBack;
    const bool busyMode;
    zorNotModalProgressWindowCallBacks* const callBacks;
};
