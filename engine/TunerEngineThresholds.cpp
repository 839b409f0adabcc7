// The strings' detection thresholds: where they come from (typed, adaptive,
// Auto Calibrate), how they are stored, and the background measurement.

#include "TunerEngine.h"

#include "config/ThresholdSettings.h"

using namespace corvane;

std::array<long double, numStrings> TunerEngine::thresholdsInStore() const
{
    std::array<long double, numStrings> t {};
    if (! displaySection.has (thresholdSettings::globalKey))
        return t;

    const double global = displaySection.readDouble (thresholdSettings::globalKey);
    for (int i = 0; i < numStrings; ++i)
        t[(size_t) i] = global >= 0.0
            ? (long double) global
            : (long double) displaySection.readDouble (thresholdSettings::perStringKey (stringNames[i]).toRawUTF8());
    return t;
}

void TunerEngine::storeThresholds (const std::array<long double, numStrings>& thresholds, ThresholdSource source)
{
    {
        // What a reconfiguration rebuilds from is in place before the file is
        // written: a device start on its own thread meanwhile takes the new values.
        const juce::ScopedLock analysisGuard (analysisLock);
        for (size_t i = 0; i < thresholds.size(); ++i)
            storedThresholds[i] = (long double) (double) thresholds[i]; // as a restart reads them
    }

    // A typed threshold is one value for every string; the other sources keep
    // one per string, written exactly so that a restart reads the same values.
    if (source == ThresholdSource::typed)
        displaySection.write (thresholdSettings::globalKey, (double) thresholds[0]);
    else
    {
        for (int i = 0; i < numStrings; ++i)
            displaySection.writeExact (thresholdSettings::perStringKey (stringNames[i]).toRawUTF8(), (double) thresholds[(size_t) i]);
        displaySection.write (thresholdSettings::globalKey, thresholdSettings::storedValue (source));
    }
    displaySection.save();
}

void TunerEngine::setThresholdForAllStrings (double value)
{
    if (! (value >= 0.0 && value <= thresholdSettings::maxTypedThreshold))
        return;
    {
        const juce::ScopedLock analysisGuard (analysisLock);
        analysis.thresholds.fill ((long double) value);
        analysis.evaluator.setThresholdForAllStrings ((long double) value);
        storedThresholds.fill ((long double) value); // stored below
    }
    setAdaptiveThreshold (false);
    std::array<long double, numStrings> typed {};
    typed.fill ((long double) value);
    storeThresholds (typed, ThresholdSource::typed);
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

    if (*switchedTo == ThresholdSource::latestAdapted)
        storeThresholds (adapted, ThresholdSource::latestAdapted);
    else
    {
        displaySection.write (thresholdSettings::globalKey, thresholdSettings::storedValue (ThresholdSource::adaptive));
        displaySection.save();
        const juce::ScopedLock analysisGuard (analysisLock);
        storedThresholds = thresholdsInStore();
    }
    // A running measurement ends in thresholds of its own, which the panel shows then.
    if (*switchedTo == ThresholdSource::adaptive || ! measuring)
        tell ([source = *switchedTo] (EngineListener& l) { l.thresholdSourceChanged (source); });
}

void TunerEngine::saveStringThresholds()
{
    std::array<long double, numStrings> thresholds {};
    {
        const juce::ScopedLock analysisGuard (analysisLock);
        thresholds = analysis.evaluator.currentThresholds();
    }
    // Where they came from stays as stored: only the values are kept.
    for (int i = 0; i < numStrings; ++i)
        displaySection.writeExact (thresholdSettings::perStringKey (stringNames[i]).toRawUTF8(), (double) thresholds[(size_t) i]);
    displaySection.save();
    const juce::ScopedLock analysisGuard (analysisLock);
    storedThresholds = thresholdsInStore();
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

    // The store is the message thread's: the result goes there to be stored.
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

    storeThresholds (thresholds, ThresholdSource::autoCalibrated);
    listeners.call ([] (EngineListener& l) { l.backgroundMeasurementFinished(); });
}
