#pragma once

#include "analysis/Tuning.h"
#include "config/ThresholdSettings.h"

#include <juce_core/juce_core.h>

namespace corvane
{

/** A warning the engine has for the user: a device it cannot use, a refused
    rate, a device that stopped. The shell shows it (the buttons are offered in
    this order). */
struct EngineWarning
{
    juce::String title;
    juce::String message;
    juce::StringArray buttons;
    /** The engine cannot run at all (no usable device): the shell ends the
        program once the user has read this. The engine itself never quits. */
    bool endsTheProgram = false;
};

/**
    What the engine tells the shell, as events the shell subscribes to
    (TunerEngine::addListener). Always called on the message thread: what happens
    on the audio or the analysis thread is posted there first, so neither of
    those threads ever waits for a listener.
*/
class EngineListener
{
public:
    virtual ~EngineListener() = default;

    /** Told from the message loop, never inside the engine call that raised it. */
    virtual void engineWarning (const EngineWarning&) {}
    /** The warnings with this title no longer hold (the stopped device is back):
        a box still showing one should close. */
    virtual void warningWithdrawn (const juce::String& /*title*/) {}
    /** Auto Calibrate began measuring the background (its progress: TunerEngine::getBackgroundProgress). */
    virtual void backgroundMeasurementStarted() {}
    /** The measurement ended; the strings use its thresholds and the settings hold them. */
    virtual void backgroundMeasurementFinished() {}

    /** The analysis now runs at another rate (the device's rate changed): what
        depends on it (the frame durations offered, the highest frequency that can
        be shown) is read again from the engine. */
    virtual void analysisRateChanged() {}
    /** A frame now lasts another time (frame length, spectrum or rate changed):
        durations counted in frames are read again from the engine. */
    virtual void frameDurationChanged() {}
    /** The engine switched where the thresholds come from (adaptive on or off). */
    virtual void thresholdSourceChanged (ThresholdSource) {}
    /** A new device rate ended every reference tone at once. */
    virtual void referenceTonesEnded() {}
    /** Another tuning is in force. */
    virtual void tuningChanged (const Tuning&) {}
};

} // namespace corvane
