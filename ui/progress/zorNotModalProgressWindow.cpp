/*
 * Shows a progress window at once while a thread counts off seconds, moving the bar unless in busy
 * mode and calling the owner at a set interval. The owner is held as a plain pointer, so it must
 * outlive the countdown and the completion call.
 */
#include "zorNotModalProgressWindow.h"

zorNotModalProgressWindow::zorNotModalProgressWindow (const juce::String& title, const juce::String& message, bool busy, int seconds,
                                                      zorNotModalProgressWindowCallBacks* owner, int callBackSeconds, bool hasCancelButton,
                                                      const juce::String& cancelButtonText)
    : zorThreadWithProgressWindow (title, true, hasCancelButton, cancelButtonText, 1000, nullptr),
      numberOfSeconds (seconds),
      secondsPerCallBack (callBackSeconds),
      busyMode (busy),
      callBacks (owner)
{
    setMessage (message);
    progress = -1.0; // indeterminate until the countdown or the owner sets it

    // A busy window without an owner needs no thread: it has neither a bar to advance nor anyone
    // to call.
    if (! (busyMode && callBacks == nullptr))
    {
        threadStarted = true;
        startThread (juce::Thread::Priority::normal);
    }
    show();
}

zorNotModalProgressWindow::~zorNotModalProgressWindow()
{
    // Stop the countdown before the members it reads go away.
    finishRequested = true;
    stopThread (1000);
}

void zorNotModalProgressWindow::run()
{
    int callBackCountdown = secondsPerCallBack;

    for (int step = 0; step < numberOfSeconds; ++step)
    {
        if (threadShouldExit())
            return;

        // Written before the wait, so with 10 seconds the bar runs from 0.0 to 0.9.
        if (! busyMode)
            progress = (double) step / (double) numberOfSeconds;

        wait (1000); // ends early when the thread is asked to exit
        if (threadShouldExit())
            return;

        // With 12 seconds and an interval of 5, the owner is called after seconds 5 and 10. An
        // interval of 0 turns the calls off. They arrive on the countdown thread, so the owner
        // must not touch widgets there without locking or handing over to the message thread.
        if (callBacks != nullptr && secondsPerCallBack != 0 && --callBackCountdown == 0)
        {
            callBacks->progressStepCallBack (true);
            callBackCountdown = secondsPerCallBack;
        }
    }

    progress = -1.0;
    setMessage ("Done!");
}

void zorNotModalProgressWindow::threadComplete (bool cancelled)
{
    if (callBacks != nullptr)
        callBacks->progressFinishedCallBack (cancelled);
}
