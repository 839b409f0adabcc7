// The strings' detection thresholds: where they come from (typed, adaptive,
// Auto Calibrate), how they are stored, and the background measurement.

#include "TunerEngine.h"

#include "config/ThresholdSettings.h"

using namespace corvane;

std::array<long double, numStrings> TunerEngine::thresholdsFromSettings() const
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

void TunerEngine::setThresholdForAllStrings (double value)
{
    {
        const juce::ScopedLock analysisGuard (analysisLock);
        analysis.thresholds.fill ((long double) value);
        analysis.evaluator.setThresholdForAllStrings ((long double) value);
    }
    setAdaptiveThreshold (false);
}

void TunerEngine::setAdaptiveThreshold (bool on)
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
        saveStringThresholds();
        if (display != nullptr)
        {
            display->setAttribute (thresholdSettings::globalKey, thresholdSettings::storedValue (ThresholdSource::latestAdapted));
            config->save();
        }
        if (! background.isRunning())
            withDisplayPanel ([] (DisplayPanelHooks& panel) { panel.showThresholdLatestAdapted(); });
    }
}

void TunerEngine::saveStringThresholds()
{
    auto* display = displaySettings();
    if (display == nullptr)
        return;

    const auto thresholds = analysis.evaluator.currentThresholds();
    for (int i = 0; i < numStrings; ++i)
        xmlCorvaneConfig::setExactDouble (*display, thresholdSettings::perStringKey (stringNames[i]), (double) thresholds[(size_t) i]);
    config->save();
}

void TunerEngine::startBackgroundMeasurement()
{
    {
        const juce::ScopedLock analysisGuard (analysisLock);
        background.start();
    }
    backgroundProgress = 0.0f;
    listeners.call ([] (EngineListener& l) { l.backgroundMeasurementStarted(); });
    withDisplayPanel ([] (DisplayPanelHooks& panel) { panel.showThresholdAutoCalibrated(); });
}

void TunerEngine::measureBackgroundStep()
{
    // Analysis thread, under analysisLock.
    if (! background.isRunning())
        return;

    backgroundProgress = (float) background.progressBeforeStep();

    std::array<long double, numStrings> thresholds {};
    if (! background.step (analysis.evaluator.stringStates, thresholds))
        return;

    for (int i = 0; i < numStrings; ++i)
        analysis.evaluator.stringStates[(size_t) i].threshold = thresholds[(size_t) i];
    analysis.thresholds = thresholds;
    backgroundProgress = 1.0f;

    // The settings are the message thread's: the result goes there to be stored.
    {
        const std::lock_guard<std::mutex> guard (resultLock);
        backgroundResult = thresholds;
    }
    backgroundResultReady = true;
    triggerAsyncUpdate();
}

void TunerEngine::storeBackgroundResult()
{
    std::array<long double, numStrings> thresholds {};
    {
        const std::lock_guard<std::mutex> guard (resultLock);
        thresholds = backgroundResult;
    }

    if (auto* display = displaySettings())
    {
        for (int i = 0; i < numStrings; ++i)
            xmlCorvaneConfig::setExactDouble (*display, thresholdSettings::perStringKey (stringNames[i]), (double) thresholds[(size_t) i]);
        display->setAttribute (thresholdSettings::globalKey, thresholdSettings::storedValue (ThresholdSource::autoCalibrated));
        config->save();
    }

    listeners.call ([] (EngineListener& l) { l.backgroundMeasurementFinished(); });
    if (auto panel = displayPanel.lock())
    {
        if (isAdaptive())
            panel->showThresholdAdaptive();
        panel->enableAdaptiveToggle();
    }
}
