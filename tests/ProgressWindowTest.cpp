// The non-modal progress window: countdown with call-backs, cancel, busy mode.

#include "ui/progress/zorNotModalProgressWindow.h"
#include "MessageLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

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
} // namespace

TEST (ProgressWindow, CountdownCallsBackAndClosesWithDone)
{
    Recorder recorder;
    auto window = std::make_unique<zorNotModalProgressWindow> ("Count", "Counting...", false, 4, &recorder, 2, false, "");
    ASSERT_TRUE (window->getAlertWindow()->isVisible());
    EXPECT_TRUE (window->getAlertWindow()->isAlwaysOnTop());
    EXPECT_FALSE (window->getAlertWindow()->isCurrentlyModal());

    std::vector<double> seen, shown;
    ASSERT_TRUE (pumpUntil ([&] {
        if (seen.empty() || seen.back() != window->progress)
            seen.push_back (window->progress);
        const double onBar = shownProgress (window->getAlertWindow());
        if (shown.empty() || shown.back() != onBar)
            shown.push_back (onBar);
        return recorder.finished.load() > 0;
    }, 8000));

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

    corvane::test::pumpFor (300);
    button->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return recorder.finished.load() > 0; }, 3000));
    EXPECT_TRUE (recorder.cancelled.load());
    EXPECT_FALSE (window->isThreadRunning());
    EXPECT_FALSE (window->getAlertWindow()->isVisible());
}

TEST (ProgressWindow, BusyModeRunsNoThreadAndClosesWhenTheOwnerSaysSo)
{
    auto window = std::make_unique<zorNotModalProgressWindow> ("Auto Calibrate", "Measuring background sound...", true, 10, nullptr, 0, false, "");
    EXPECT_FALSE (window->isThreadRunning());
    EXPECT_EQ (findButton (window->getAlertWindow()), nullptr);
    EXPECT_EQ (window->progress.load(), -1.0);

    corvane::test::pumpFor (250);
    EXPECT_TRUE (window->getAlertWindow()->isVisible());
    EXPECT_EQ (window->getMessage(), "Measuring background sound...");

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
    corvane::test::pumpFor (150);
    const auto start = juce::Time::getMillisecondCounter();
    window.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 1500u);
    EXPECT_EQ (recorder.finished.load(), 0);
}
