#include "EngineNotices.h"

#include "ui/UserAlerts.h"

namespace
{
/** How often the progress bar follows the measurement: well below a pass's length. */
constexpr int progressPollMs = 100;
} // namespace

void EngineNotices::quitApplication()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

EngineNotices::EngineNotices (std::weak_ptr<corvane::TunerEngine> e, std::function<void()> end)
    : endProgram (std::move (end)),
      engine (std::move (e), this)
{}

EngineNotices::~EngineNotices()
{
    stopTimer();
}

void EngineNotices::engineWarning (const corvane::EngineWarning& warning)
{
    // The engine tells its listeners from its own update: the box (whose loop
    // handles every message while it shows) waits for a message of its own.
    juce::MessageManager::callAsync ([this, warning, alive = std::weak_ptr<bool> (alive)] {
        if (alive.expired())
            return;
        corvane::alerts::showWarningBox (warning.title, warning.message, warning.buttons);
        if (warning.endsTheProgram && ! alive.expired() && endProgram)
            endProgram();
    });
}

void EngineNotices::warningWithdrawn (const juce::String& title)
{
    corvane::alerts::withdrawWarning (title);
}

void EngineNotices::backgroundMeasurementStarted()
{
    calibrationProgressWindow = std::make_shared<zorNotModalProgressWindow> ("Auto Calibrate", "Measuring background sound...", true, 10,
                                                                             nullptr, 0, false, juce::String());
    startTimer (progressPollMs);
}

void EngineNotices::timerCallback()
{
    if (calibrationProgressWindow != nullptr)
        if (auto* e = engine.get())
            calibrationProgressWindow->progress = e->getBackgroundProgress();
}

void EngineNotices::backgroundMeasurementFinished()
{
    stopTimer();
    if (calibrationProgressWindow != nullptr)
    {
        calibrationProgressWindow->progress = 1.0;
        calibrationProgressWindow->userPressedCancel = false;
        calibrationProgressWindow->finishRequested = true;
    }
}
