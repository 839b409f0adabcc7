#include "zorThreadWithProgressWindow.h"

#include "ui/PanelColours.h"

namespace
{
/** The window of a progress window: Escape and Return do nothing, so only a
    click on the cancel button (or the owner) ends the work early. A plain
    AlertWindow clicks its only button on Return. */
class ProgressAlertWindow : public juce::AlertWindow
{
public:
    using juce::AlertWindow::AlertWindow;

    bool keyPressed (const juce::KeyPress& key) override
    {
        if (key.isKeyCode (juce::KeyPress::escapeKey) || key.isKeyCode (juce::KeyPress::returnKey))
            return false;
        return juce::AlertWindow::keyPressed (key);
    }
};
} // namespace

zorThreadWithProgressWindow::zorThreadWithProgressWindow (const juce::String& title, bool hasProgressBar, bool withCancelButton,
                                                          const juce::String& cancelButtonText, int cancellingTimeOutMs,
                                                          juce::Component* componentToCentreAround)
    : juce::Thread ("zorThreadWithProgressWindow"),
      timeOutMsWhenCancelling (cancellingTimeOutMs),
      hasCancelButton (withCancelButton)
{
    alertWindow = std::make_unique<ProgressAlertWindow> (title, juce::String(), juce::MessageBoxIconType::NoIcon, componentToCentreAround);
    alertWindow->setEscapeKeyCancels (false);

    if (withCancelButton)
    {
        // No key shortcuts (an alert's single button would take Escape and
        // Return), and no keyboard focus (a focused button clicks on Return).
        alertWindow->addButton (cancelButtonText.isEmpty() ? juce::String ("Cancel") : cancelButtonText, 0);
        for (auto* child : alertWindow->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                button->setWantsKeyboardFocus (false);
    }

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
    alertWindow->setColour (juce::AlertWindow::textColourId, corvane::colours::text);
    alertWindow->setColour (juce::AlertWindow::backgroundColourId, corvane::colours::panelBackground);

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
