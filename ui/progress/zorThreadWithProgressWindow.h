#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

/**
    A progress window that does not block the user interface: an always-on-top
    alert window with a message, a progress bar and optionally a cancel button,
    driven by a background thread of the subclass (or, without a thread, by its
    owner). A 100 ms timer copies the message into the window and closes it once
    the work is finished, cancelled, or the owner set `finishRequested`.

    Threads: the constructor, destructor, timer and button run on the message
    thread; run() on the window's own thread. `message` is guarded by
    `messageLock`; `progress` and the two flags are atomic. The progress bar reads
    a plain double on the message thread whenever it likes, so it is given its own
    copy, which the timer refreshes from `progress`.
*/
class zorThreadWithProgressWindow : public juce::Thread, private juce::Timer, public juce::Button::Listener
{
public:
    ~zorThreadWithProgressWindow() override;

    void run() override = 0;

    /** Called on the message thread once the window has closed. */
    virtual void threadComplete (bool userPressedCancel);

    void buttonClicked (juce::Button*) override;

    /** Replaces the status message (any thread). */
    void setMessage (const juce::String& newMessage);
    juce::String getMessage() const;

    juce::AlertWindow* getAlertWindow() const { return alertWindow.get(); }

    /** 0..1, or negative for an indeterminate bar; any thread may set it. */
    std::atomic<double> progress { 0.0 };
    std::atomic<bool> finishRequested { false };
    std::atomic<bool> userPressedCancel { false };

protected:
    zorThreadWithProgressWindow (const juce::String& title, bool hasProgressBar, bool hasCancelButton, const juce::String& cancelButtonText,
                                 int cancellingTimeOutMs, juce::Component* componentToCentreAround);

    /** Starts the timer and shows the window, always on top but not modal. */
    void show();

    std::atomic<bool> threadStarted { false };

private:
    void timerCallback() override;
    void close();

    std::unique_ptr<juce::AlertWindow> alertWindow;
    double shownProgress = 0.0; // what the bar reads: message thread only
    juce::String message;
    juce::CriticalSection messageLock;
    const int timeOutMsWhenCancelling;
    const bool hasCancelButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (zorThreadWithProgressWindow)
};
