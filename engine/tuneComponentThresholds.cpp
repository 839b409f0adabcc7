// The strings' detection thresholds: where they come from (typed, adaptive,
// Auto Calibrate), how they are stored, and the background measurement.

#include "tuneComponent.h"

#include "config/ThresholdSettings.h"

using namespace corvane;

std::array<long double, numStrings> tuneComponent::thresholdsFromSettings() const
{
    std::array<long double, numStrings> t {};
    auto* display = displaySettings();
    if (display == nullptr || ! display->hasAttribute (thresholdSettings::globalKey))
        return t;

    const double global = display->getDoubleAttribute (thresholdSettings::globalKey);
    for (int i = 0; i < numStrings; ++i)
        t[(size_t) i] = global >= 0.0 ? (long double) global
                                      : (long double) display->getDoubleAttribute (thresholdSettings::perStringKey (stringNames[i]), 0.0);
    return t;
}

void tuneComponent::setThresholdForAllStrings (double value)
{
    {
        // This inner block ends before setAdaptiveThreshold takes the same lock for itself. The
        // evaluator and analysis.thresholds change under one lock, so a pass cannot see only one
        // of them updated.
        const juce::ScopedLock analysisGuard (analysisLock);
        analysis.thresholds.fill ((long double) value);
        analysis.evaluator.setThresholdForAllStrings ((long double) value);
    }
    // If adaptive mode was already off this does nothing, and the stored settings stay as they
    // were.
    setAdaptiveThreshold (false);
}

// Acts only on a real change: asking for the mode already in force saves nothing and leaves the
// panel alone.
void tuneComponent::setAdaptiveThreshold (bool on)
{
    const juce::ScopedLock analysisGuard (analysisLock);
    const bool adaptive = analysis.evaluator.isAdaptive();
    auto* display = displaySettings();

    if (! adaptive && on)
    {
        analysis.evaluator.setAdaptive (true);
        if (display != nullptr)
        {
            display->setAttribute (thresholdSettings::globalKey, thresholdSettings::storedValue (ThresholdSource::adaptive));
            config->save();
        }
        withDisplayPanel ([] (DisplayPanelHooks& panel) { panel.showThresholdAdaptive(); });
    }
    else if (adaptive && ! on)
    {
        analysis.evaluator.setAdaptive (false);
        // The adapted values are written before the global key, because thresholdsFromSettings
        // looks at them only when that key is negative.
        saveStringThresholds();
        if (display != nullptr)
        {
            display->setAttribute (thresholdSettings::globalKey, thresholdSettings::storedValue (ThresholdSource::latestAdapted));
            config->save();
        }
        // During a measurement the panel keeps the auto-calibrated display that
        // startBackgroundMeasurement asked for.
        if (! background.isRunning())
            withDisplayPanel ([] (DisplayPanelHooks& panel) { panel.showThresholdLatestAdapted(); });
    }
}

// Takes no lock itself; setAdaptiveThreshold calls it with analysisLock held, so the thresholds
// cannot move while they are copied.
void tuneComponent::saveStringThresholds()
{
    auto* display = displaySettings();
    if (display == nullptr)
        return;

    const auto thresholds = analysis.evaluator.currentThresholds();
    for (int i = 0; i < numStrings; ++i)
        xmlCorvaneConfig::setExactDouble (*display, thresholdSettings::perStringKey (stringNames[i]), (double) thresholds[(size_t) i]);
    config->save();
}

void tuneComponent::startBackgroundMeasurement()
{
    // Made before background.start(), so the first step that finds the measurement running already
    // has a window for its progress.
    calibrationProgressWindow = std::make_shared<zorNotModalProgressWindow> ("Auto Calibrate", "Measuring background sound...", true, 10,
                                                                             nullptr, 0, false, juce::String());

    {
        const juce::ScopedLock analysisGuard (analysisLock);
        background.start();
    }
    withDisplayPanel ([] (DisplayPanelHooks& panel) { panel.showThresholdAutoCalibrated(); });
}

// Called once per pass after runPass, with both locks held, so the string states it measures
// belong to the current frame.
void tuneComponent::measureBackgroundStep()
{
    if (! background.isRunning())
        return;

    if (calibrationProgressWindow != nullptr)
        calibrationProgressWindow->progress = background.progressBeforeStep();

    std::array<long double, numStrings> thresholds {};
    // Until the last step returns true, thresholds stay local and neither the detection nor the
    // settings change.
    if (! background.step (analysis.evaluator.stringStates, thresholds))
        return;

    auto* display = displaySettings();
    for (int i = 0; i < numStrings; ++i)
    {
        // Takes effect within this pass, since drawDisplay reads the same string states next.
        analysis.evaluator.stringStates[(size_t) i].threshold = thresholds[(size_t) i];
        if (display != nullptr)
            xmlCorvaneConfig::setExactDouble (*display, thresholdSettings::perStringKey (stringNames[i]), (double) thresholds[(size_t) i]);
    }
    if (display != nullptr)
    {
        display->setAttribute (thresholdSettings::globalKey, thresholdSettings::storedValue (ThresholdSource::autoCalibrated));
        config->save();
    }
    analysis.thresholds = thresholds;

    if (calibrationProgressWindow != nullptr)
    {
        calibrationProgressWindow->userPressedCancel = false;
        calibrationProgressWindow->finishRequested = true;
    }

    // This pass holds the message-manager lock: the panel may be touched here.
    if (auto panel = displayPanel.lock())
    {
        // The panel has shown the auto-calibrated state since the start; with adaptive mode on it
        // must go back to adaptive.
        if (analysis.evaluator.isAdaptive())
            panel->showThresholdAdaptive();
        panel->enableAdaptiveToggle();
    }
}
