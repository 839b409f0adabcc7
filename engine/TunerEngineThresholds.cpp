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
    // Under the lock only what the pass reads; the file is written after it, so
    // the analysis thread never waits for the disk.
    std::optional<ThresholdSource> switchedTo;
    std::array<long double, numStrings> adapted {};
    bool measuring = false;
    {
        const juce::ScopedLock analysisGuard (analysisLock);
        measuring = background.isRunning();
        const bool adaptive = analysis.evaluator.isAdaptive();
        if (! adaptive && on)
        {
            analysis.evaluator.setAdaptive (true);
            switchedTo = ThresholdSource::adaptive;
        }
        else if (adaptive && ! on)
        {
            analysis.evaluator.setAdaptive (false);
            adapted = analysis.evaluator.currentThresholds();
            switchedTo = ThresholdSource::latestAdapted;
        }
    }
    if (! switchedTo)
        return;

    if (auto* display = displaySettings())
    {
        if (*switchedTo == ThresholdSource::latestAdapted)
            storeStringThresholds (*display, adapted);
        display->setAttribute (thresholdSettings::globalKey, thresholdSettings::storedValue (*switchedTo));
        config->save();
    }
    // A running measurement ends in thresholds of its own, which the panel shows then.
    if (*switchedTo == ThresholdSource::adaptive || ! measuring)
        tell ([source = *switchedTo] (EngineListener& l) { l.thresholdSourceChanged (source); });
}

void TunerEngine::storeStringThresholds (juce::XmlElement& display, const std::array<long double, numStrings>& thresholds)
{
    for (int i = 0; i < numStrings; ++i)
        xmlCorvaneConfig::setExactDouble (display, thresholdSettings::perStringKey (stringNames[i]), (double) thresholds[(size_t) i]);
}

void TunerEngine::saveStringThresholds()
{
    auto* display = displaySettings();
    if (display == nullptr)
        return;

    std::array<long double, numStrings> thresholds {};
    {
        const juce::ScopedLock analysisGuard (analysisLock);
        thresholds = analysis.evaluator.currentThresholds();
    }
    storeStringThresholds (*display, thresholds);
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
        storeStringThresholds (*display, thresholds);
        display->setAttribute (thresholdSettings::globalKey, thresholdSettings::storedValue (ThresholdSource::autoCalibrated));
        config->save();
    }

    listeners.call ([] (EngineListener& l) { l.backgroundMeasurementFinished(); });
}
