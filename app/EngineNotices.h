#pragma once

#include "panels/EngineLink.h"
#include "ui/progress/zorNotModalProgressWindow.h"

#include <memory>

/**
    The shell's side of the engine's events: its warnings become warning boxes
    (ui/UserAlerts.h), closed again when the engine withdraws them, and Auto Calibrate's measurement shows a progress window
    that follows the engine's progress and closes when the result is stored.
    Message thread; subscribes at construction and leaves at destruction.
*/
class EngineNotices : public corvane::EngineListener, private juce::Timer
{
public:
    /** Held weakly: the notices may outlive the engine (nothing is then shown). */
    explicit EngineNotices (std::weak_ptr<corvane::TunerEngine> engine);
    ~EngineNotices() override;

    void engineWarning (const corvane::EngineWarning&) override;
    void warningWithdrawn (const juce::String& title) override;
    void backgroundMeasurementStarted() override;
    void backgroundMeasurementFinished() override;

    /** The progress window of the running or last measurement (nullptr before any). */
    std::shared_ptr<zorNotModalProgressWindow> getCalibrationProgressWindow() const { return calibrationProgressWindow; }

private:
    void timerCallback() override;

    std::shared_ptr<zorNotModalProgressWindow> calibrationProgressWindow;
    corvane::EngineLink engine; // last: unsubscribes first

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EngineNotices)
};
