#include "EngineNotices.h"

#include "ui/UserAlerts.h"

namespace
{
/** How often the progress bar follows the measurement: well below a pass's length. */
constexpr int progressPollMs = 100;
} // namespace

EngineNotices::EngineNotices (std::weak_ptr<corvane::TunerEngine> e)
    : engine (std::move (e), this)
{}

EngineNotices::~EngineNotices()
{
    stopTimer();
}

void EngineNotices::engineWarning (const corvane::EngineWarning& warning)
{
    corvane::alerts::showWarningBox (warning.title, warning.message, warning.buttons);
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
