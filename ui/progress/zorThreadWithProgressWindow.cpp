#include "zorThreadWithProgressWindow.h"

zorThreadWithProgressWindow::zorThreadWithProgressWindow (const juce::String& title, bool hasProgressBar, bool withCancelButton,
                                                          const juce::String& cancelButtonText, int cancellingTimeOutMs,
                                                          juce::Component* componentToCentreAround)
    : juce::Thread ("zorThreadWithProgressWindow"),
      timeOutMsWhenCancelling (cancellingTimeOutMs),
      hasCancelButton (withCancelButton)
{
    alertWindow.reset (juce::LookAndFeel::getDefaultLookAndFeel().createAlertWindow (
        title, {}, cancelButtonText.isEmpty() ? juce::String ("Cancel") : cancelButtonText, {}, {},
        juce::MessageBoxIconType::NoIcon, withCancelButton ? 1 : 0, componentToCentreAround));

    alertWindow->setEscapeKeyCancels (false);

    if (hasProgressBar)
        alertWindow->addProgressBarComponent (shownProgress);
}

zorThreadWithProgressWindow::~zorThreadWithProgressWindow()
{
    finishRequested = true;
    stopTimer();
    stopThread (timeOutMsWhenCancelling);
}

void zorThreadWithProgressWindow::show()
{
    shownProgress = progress.load();
    startTimer (100);

    const juce::ScopedLock sl (messageLock);
    alertWindow->setColour (juce::AlertWindow::textColourId, juce::Colours::cornflowerblue);
    alertWindow->setColour (juce::AlertWindow::backgroundColourId, juce::Colour (0xff20072b));

    for (int i = 0; i < alertWindow->getNumChildComponents(); ++i)
    {
        if (auto* bar = dynamic_cast<juce::ProgressBar*> (alertWindow->getChildComponent (i)))
        {
            bar->setColour (juce::ProgressBar::foregroundColourId, juce::Colour (0xff42a2c8));
            bar->setColour (juce::ProgressBar::backgroundColourId, juce::Colour (0xff808080));
        }
        else if (auto* button = dynamic_cast<juce::TextButton*> (alertWindow->getChildComponent (i)); button != nullptr && hasCancelButton)
        {
            button->addListener (this);
        }
    }

    alertWindow->setMessage (message);
    alertWindow->setAlwaysOnTop (true);
    alertWindow->setVisible (true);
}

void zorThreadWithProgressWindow::timerCallback()
{
    const bool done = threadStarted ? (! isThreadRunning() || finishRequested) : finishRequested.load();

    if (done)
    {
        close();
        return; // the owner may delete this window from threadComplete
    }

    // The worker thread (or the owner) only stores to the atomic; the bar's
    // double is written and read here on the message thread.
    shownProgress = progress.load();

    const juce::ScopedLock sl (messageLock);
    alertWindow->setMessage (message);
}

void zorThreadWithProgressWindow::close()
{
    stopTimer();
    if (threadStarted)
        stopThread (timeOutMsWhenCancelling);
    alertWindow->setVisible (false);
    threadComplete (userPressedCancel);
}

void zorThreadWithProgressWindow::threadComplete (bool) {}

void zorThreadWithProgressWindow::buttonClicked (juce::Button*)
{
    finishRequested = true;
    userPressedCancel = true;
}

void zorThreadWithProgressWindow::setMessage (const juce::String& newMessage)
{
    const juce::ScopedLock sl (messageLock);
    message = newMessage;
}

juce::String zorThreadWithProgressWindow::getMessage() const
{
    const juce::ScopedLock sl (messageLock);
    return message;
}
