// The non-modal progress window: countdown with call-backs, cancel, busy mode,
// messages changed while it runs, keys that must not cancel.

#include "ui/progress/zorNotModalProgressWindow.h"
#include "MessageLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <thread>

using corvane::test::pumpUntil;

namespace
{
struct Recorder : zorNotModalProgressWindowCallBacks
{
    std::atomic<int> steps { 0 };
    std::atomic<int> finished { 0 };
    std::atomic<bool> cancelled { false };
    void progressStepCallBack (bool) override { ++steps; }
    void progressFinishedCallBack (bool userPressedCancel) override
    {
        cancelled = userPressedCancel;
        ++finished;
    }
};

/** The value the window's progress bar shows (NaN without a bar). */
double shownProgress (juce::Component* c)
{
    for (auto* child : c->getChildren())
        if (auto* bar = dynamic_cast<juce::ProgressBar*> (child))
            if (auto* handler = bar->getAccessibilityHandler())
                if (auto* value = handler->getValueInterface())
                    return value->getCurrentValue();
    return std::nan ("");
}

juce::TextButton* findButton (juce::Component* c)
{
    for (auto* child : c->getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child))
            return b;
    return nullptr;
}

/** The window's title and message as drawn: everything above its progress bar. */
juce::Image textArea (juce::AlertWindow& window)
{
    int bottom = window.getHeight();
    for (auto* child : window.getChildren())
        if (dynamic_cast<juce::ProgressBar*> (child) != nullptr)
            bottom = child->getY();
    return window.createComponentSnapshot ({ 0, 0, window.getWidth(), bottom });
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

/** Sets a window's message from another thread, as a countdown does. */
void setMessageFromAnotherThread (zorThreadWithProgressWindow& window, const juce::String& message)
{
    std::thread ([&] { window.setMessage (message); }).join();
}
} // namespace

TEST (ProgressWindow, CountdownCallsBackAndClosesWithDone)
{
    Recorder recorder;
    auto window = std::make_unique<zorNotModalProgressWindow> ("Count", "Counting...", false, 4, &recorder, 2, false, "");
    ASSERT_TRUE (window->getAlertWindow()->isVisible());
    EXPECT_TRUE (window->getAlertWindow()->isAlwaysOnTop());
    EXPECT_FALSE (window->getAlertWindow()->isCurrentlyModal());

    std::vector<double> seen, shown;
    ASSERT_TRUE (pumpUntil (
        [&] {
            if (seen.empty() || seen.back() != window->progress)
                seen.push_back (window->progress);
            const double onBar = shownProgress (window->getAlertWindow());
            if (shown.empty() || shown.back() != onBar)
                shown.push_back (onBar);
            return recorder.finished.load() > 0;
        },
        8000));

    EXPECT_EQ (recorder.steps.load(), 2);
    EXPECT_FALSE (recorder.cancelled.load());
    EXPECT_EQ (window->getMessage(), "Done!");
    EXPECT_FALSE (window->getAlertWindow()->isVisible());
    for (double p : { 0.0, 0.25, 0.5, 0.75 })
        EXPECT_NE (std::find (seen.begin(), seen.end(), p), seen.end()) << p;
    // Each step stays for a second; the bar follows within its timer's 100 ms.
    for (double p : { 0.25, 0.5, 0.75 })
        EXPECT_NE (std::find (shown.begin(), shown.end(), p), shown.end()) << p;
}

TEST (ProgressWindow, CancelStopsTheCountdown)
{
    Recorder recorder;
    auto window = std::make_unique<zorNotModalProgressWindow> ("Count", "Counting...", false, 30, &recorder, 3, true, "");
    auto* button = findButton (window->getAlertWindow());
    ASSERT_NE (button, nullptr);
    EXPECT_EQ (button->getButtonText(), "Cancel"); // empty text gives "Cancel"

    ASSERT_TRUE (pumpUntil ([&] { return window->progress >= 0.0; })); // the countdown has begun
    button->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return recorder.finished.load() > 0; }, 3000));
    EXPECT_TRUE (recorder.cancelled.load());
    EXPECT_FALSE (window->isThreadRunning());
    EXPECT_FALSE (window->getAlertWindow()->isVisible());
}

TEST (ProgressWindow, BusyModeRunsNoThreadAndClosesWhenTheOwnerSaysSo)
{
    auto window =
        std::make_unique<zorNotModalProgressWindow> ("Auto Calibrate", "Measuring background sound...", true, 10, nullptr, 0, false, "");
    EXPECT_FALSE (window->isThreadRunning());
    EXPECT_EQ (findButton (window->getAlertWindow()), nullptr);
    EXPECT_EQ (window->progress.load(), -1.0);

    // The window's timer shows a new message: it has run, and left the window open.
    const auto before = textArea (*window->getAlertWindow());
    window->setMessage ("Measuring background sound... 1 s");
    ASSERT_TRUE (pumpUntil ([&] { return ! samePixels (textArea (*window->getAlertWindow()), before); }, 2000));
    EXPECT_TRUE (window->getAlertWindow()->isVisible());
    EXPECT_EQ (window->getMessage(), "Measuring background sound... 1 s");

    EXPECT_EQ (shownProgress (window->getAlertWindow()), -1.0);
    window->progress = 0.42; // the owner drives the bar (the engine from its analysis pass)
    EXPECT_TRUE (pumpUntil ([&] { return shownProgress (window->getAlertWindow()) == 0.42; }, 1000));
    window->finishRequested = true;
    ASSERT_TRUE (pumpUntil ([&] { return ! window->getAlertWindow()->isVisible(); }, 1000));
}

TEST (ProgressWindow, ZeroSecondsFinishesAtOnce)
{
    Recorder recorder;
    auto window = std::make_unique<zorNotModalProgressWindow> ("Zero", "Nothing to do", false, 0, &recorder, 0, false, "");
    ASSERT_TRUE (pumpUntil ([&] { return recorder.finished.load() > 0; }, 1000));
    EXPECT_EQ (window->getMessage(), "Done!");
    EXPECT_EQ (recorder.steps.load(), 0);
}

TEST (ProgressWindow, DestroyingARunningWindowStopsItsThread)
{
    Recorder recorder;
    auto window = std::make_unique<zorNotModalProgressWindow> ("Count", "Counting...", false, 30, &recorder, 1, false, "");
    ASSERT_TRUE (pumpUntil ([&] { return window->progress >= 0.0; })); // the countdown has begun
    const auto start = juce::Time::getMillisecondCounter();
    window.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 1500u);
    EXPECT_EQ (recorder.finished.load(), 0);
}

TEST (ProgressWindow, AMessageChangedDuringTheCountdownIsShown)
{
    Recorder recorder;
    auto window = std::make_unique<zorNotModalProgressWindow> ("Count", "Counting...", false, 30, &recorder, 0, true, "");
    // The same window showing the new message from the start (busy, no thread: it stays as it is).
    auto shown = std::make_unique<zorNotModalProgressWindow> ("Count", "Half way there", true, 0, nullptr, 0, true, "");
    ASSERT_TRUE (pumpUntil ([&] { return window->progress >= 0.0; })); // the countdown has begun
    ASSERT_FALSE (samePixels (textArea (*window->getAlertWindow()), textArea (*shown->getAlertWindow())));

    setMessageFromAnotherThread (*window, "Half way there");
    EXPECT_TRUE (pumpUntil ([&] { return samePixels (textArea (*window->getAlertWindow()), textArea (*shown->getAlertWindow())); }, 2000));
    EXPECT_TRUE (window->isThreadRunning());
    EXPECT_EQ (recorder.finished.load(), 0);
}

TEST (ProgressWindow, EscapeAndReturnDoNotCancelTheCountdownButAClickDoes)
{
    Recorder recorder;
    auto window = std::make_unique<zorNotModalProgressWindow> ("Count", "Counting...", false, 30, &recorder, 1, true, "");
    auto* alert = window->getAlertWindow();
    auto* button = findButton (alert);
    ASSERT_NE (button, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return window->progress >= 0.0 && alert->isShowing(); }));

    for (const auto& key : { juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (juce::KeyPress::returnKey) })
    {
        SCOPED_TRACE (key.getTextDescription());
        EXPECT_FALSE (button->isRegisteredForShortcut (key));
        // A user who moved the focus to the button, then pressed the key: the
        // window's peer hands it to the focused component or the window.
        button->grabKeyboardFocus();
        if (auto* peer = alert->getPeer())
            peer->handleKeyPress (key);
        static_cast<juce::Component*> (alert)->keyPressed (key); // as the window gets it without a peer
    }

    // A cancel closes the window at the next tick of its 100 ms timer; a step
    // of the countdown takes a second.
    ASSERT_TRUE (pumpUntil ([&] { return recorder.steps.load() >= 1 || recorder.finished.load() > 0; }, 5000));
    EXPECT_EQ (recorder.finished.load(), 0);
    EXPECT_FALSE (window->userPressedCancel.load());
    EXPECT_TRUE (window->isThreadRunning());
    EXPECT_TRUE (alert->isVisible());

    button->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return recorder.finished.load() > 0; }, 3000));
    EXPECT_TRUE (recorder.cancelled.load());
    EXPECT_FALSE (alert->isVisible());
}
