#pragma once

#include "panels/EngineLink.h"
#include "ui/progress/zorNotModalProgressWindow.h"

#include <functional>
#include <memory>

/**
    The shell's side of the engine's events: its warnings become warning boxes
    (ui/UserAlerts.h), closed again when the engine withdraws them, and Auto Calibrate's measurement shows a progress window
    that follows the engine's progress and closes when the result is stored.
    A box is shown from a message of its own, never from inside the engine's
    delivery of the event, so the box's loop runs no engine code under an engine
    call; a warning that ends the program (no usable device) ends it once its
    box is closed. Message thread; subscribes at construction and leaves at destruction.
*/
class EngineNotices : public corvane::EngineListener, private juce::Timer
{
public:
    /** Ends the program: the application's quit (a quit signal's path). */
    static void quitApplication();

    /** Held weakly: the notices may outlive the engine (nothing is then shown).
        `endProgram` is what a warning that ends the program calls. */
    explicit EngineNotices (std::weak_ptr<corvane::TunerEngine> engine, std::function<void()> endProgram = quitApplication);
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
    std::function<void()> endProgram;
    /** Expires with the notices: a box posted and not yet shown then shows nothing. */
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    corvane::EngineLink engine; // last: unsubscribes first

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EngineNotices)
};
