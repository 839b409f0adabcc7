// The engine's analysis side: the analysis thread and its pass, the settings that
// reshape the analysis, thresholds and the background measurement.

#include "engine/tuneComponent.h"

#include "engine/MicrophoneAccess.h"

#include <sched.h>

using namespace corvane;

void tuneComponent::run()
{
    if (platformHasMicrophonePermission())
    {
        const int status = microphoneAccessStatus (deviceManager.getCurrentAudioDevice());
        if (status == 0 || status == 2)
            startTimer (1000);
    }

    while (! threadShouldExit())
    {
        initPanelAdaptiveChoicesOnce();
        wakeEvent.wait (-1);
        processReadyFrame();
    }
}

bool tuneComponent::processReadyFrame()
{
    // A cheap look before taking any lock (e.g. the destructor's wake-up);
    // analysisPass looks again under its locks.
    if (! analysis.signalPath.isFrameReady())
        return false;

    if (! analysisPass())
        return false;
    triggerAsyncUpdate(); // one pending repaint at most
    return true;
}

void tuneComponent::initPanelAdaptiveChoicesOnce()
{
    if (! adaptiveChoicesPending)
        return;

    while (! threadShouldExit())
    {
        const juce::MessageManagerLock messageLock (this);
        if (! messageLock.lockWasGained())
            continue;
        if (auto panel = displayPanel.lock())
            panel->initAdaptiveWindowChoices (analysis.scale.binsPerHz);
        adaptiveChoicesPending = false;
        return;
    }
}

void tuneComponent::withDisplayPanel (std::function<void (DisplayPanelHooks&)> call)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm != nullptr && mm->isThisTheMessageThread())
    {
        if (auto panel = displayPanel.lock())
            call (*panel);
        return;
    }

    juce::MessageManager::callAsync ([weakPanel = displayPanel, call]
    {
        if (auto panel = weakPanel.lock())
            call (*panel);
    });
}

bool tuneComponent::analysisPass()
{
    // The message-manager lock first (drawing and settings writes must not overlap
    // the message thread), then analysisLock. Fails only when the thread is told
    // to exit.
    const juce::MessageManagerLock messageLock (this);
    if (! messageLock.lockWasGained())
        return false;

    const juce::ScopedLock guard (analysisLock);

    // The frame seen ready before the locks may be gone: a reconfiguration in
    // between restarted the frame (clearing the flag) and rebuilt the banks, and
    // the audio thread may be filling the old ready bank again. Every
    // reconfiguration holds analysisLock, and while the flag is set the audio
    // thread writes only the filling bank and buffer, so a flag seen set here
    // keeps the ready bank and buffer ours until releaseFrame below.
    if (! analysis.signalPath.isFrameReady())
        return false;

    analysis.runPass();
    sched_yield();
    measureBackgroundStep();
    sched_yield();
    drawDisplay();
    ++passCount;

    // Still under analysisLock: the flag cleared here is the one of the frame
    // just read, never one that a reconfiguration and a newer hand-off set.
    analysis.signalPath.releaseFrame();
    return true;
}

void tuneComponent::drawDisplay()
{
    corvane::DisplaySwitches show;
    show.spectrumEnabled = analysis.signalPath.isSpectrumEnabled();
    show.showSpectrum = showSpectrum;
    show.showIndicators = showIndicators;
    show.showFFTMaxIndictr = showFFTMaxIndictr;
    show.showStringsOffTuneValues = showStringsOffTuneValues;
    show.showThreshold = showThreshold;
    show.impulseTestMode = analysis.signalPath.impulseTestMode;

    picture.draw (show, analysis.scale, analysis.signalPath.fftReadBuffer(), analysis.signalPath.readyBins(),
                  analysis.evaluator.stringStates);
}

//==============================================================================
void tuneComponent::setSpectrumEnabled (bool enable)
{
    {
        const juce::ScopedLock analysisGuard (analysisLock);
        const juce::SpinLock::ScopedLockType audioGuard (signalPathLock);
        analysis.setSpectrumEnabled (enable);
    }
    refillPanelAdaptiveChoices();
}

void tuneComponent::setFftOrder (int order)
{
    if (order < (int) minFftOrder || order > (int) maxFftOrder)
        return; // a stored order the transform family does not have

    {
        const juce::ScopedLock analysisGuard (analysisLock);
        const juce::SpinLock::ScopedLockType audioGuard (signalPathLock);
        analysis.setFftOrder (order);
    }
    refillPanelAdaptiveChoices();
}

void tuneComponent::refillPanelAdaptiveChoices()
{
    if (adaptiveChoicesShown)
        withDisplayPanel ([seconds = analysis.scale.binsPerHz] (DisplayPanelHooks& panel) { panel.refillAdaptiveWindowChoices (seconds); });
}

void tuneComponent::setNoCalcsInAverage (int n)
{
    if (n <= 0)
        return;
    const juce::ScopedLock analysisGuard (analysisLock);
    analysis.noCalcsInAverage = n;
    buildStringStates();
}

void tuneComponent::setAdaptiveWindowBuffers (int buffers)
{
    const juce::ScopedLock analysisGuard (analysisLock);
    analysis.setAdaptiveWindowBuffers (buffers);
}

bool tuneComponent::setShownFrequencyRange (int low, int high)
{
    const juce::ScopedLock analysisGuard (analysisLock);
    const juce::SpinLock::ScopedLockType audioGuard (signalPathLock);
    analysis.thresholds = thresholdsFromSettings();
    if (! analysis.setShownFrequencyRange (low, high))
        return false;
    picture.buildStringLabels (analysis.scale);
    return true;
}

void tuneComponent::buildGoertzelBanks()
{
    const juce::ScopedLock analysisGuard (analysisLock);
    const juce::SpinLock::ScopedLockType audioGuard (signalPathLock);
    analysis.thresholds = thresholdsFromSettings();
    analysis.rebuildBanks();
}

void tuneComponent::buildStringStates()
{
    const juce::ScopedLock analysisGuard (analysisLock);
    analysis.thresholds = thresholdsFromSettings();
    analysis.buildStringStates();
}

std::array<long double, numStrings> tuneComponent::thresholdsFromSettings() const
{
    std::array<long double, numStrings> t {};
    auto* display = displaySettings();
    if (display == nullptr || ! display->hasAttribute ("globalThresholdForShowing"))
        return t;

    const double global = display->getDoubleAttribute ("globalThresholdForShowing");
    for (int i = 0; i < numStrings; ++i)
        t[(size_t) i] = global >= 0.0 ? (long double) global
                                      : (long double) display->getDoubleAttribute (juce::String (stringNames[i]) + "threshold", 0.0);
    return t;
}

//==============================================================================
void tuneComponent::setThresholdForAllStrings (double value)
{
    {
        const juce::ScopedLock analysisGuard (analysisLock);
        analysis.thresholds.fill ((long double) value);
        analysis.evaluator.setThresholdForAllStrings ((long double) value);
    }
    setAdaptiveThreshold (false);
}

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
            display->setAttribute ("globalThresholdForShowing", -2.0);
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
            display->setAttribute ("globalThresholdForShowing", -3.0);
            config->save();
        }
        if (! background.isRunning())
            withDisplayPanel ([] (DisplayPanelHooks& panel) { panel.showThresholdLatestAdapted(); });
    }
}

void tuneComponent::saveStringThresholds()
{
    auto* display = displaySettings();
    if (display == nullptr)
        return;

    const auto thresholds = analysis.evaluator.currentThresholds();
    for (int i = 0; i < numStrings; ++i)
        xmlCorvaneConfig::setExactDouble (*display, juce::String (stringNames[i]) + "threshold", (double) thresholds[(size_t) i]);
    config->save();
}

//==============================================================================
void tuneComponent::startBackgroundMeasurement()
{
    calibrationProgressWindow = std::make_shared<zorNotModalProgressWindow> (
        "Auto Calibrate", "Measuring background sound...", true, 10, nullptr, 0, false, juce::String());

    {
        const juce::ScopedLock analysisGuard (analysisLock);
        background.start();
    }
    withDisplayPanel ([] (DisplayPanelHooks& panel) { panel.showThresholdAutoCalibrated(); });
}

void tuneComponent::measureBackgroundStep()
{
    if (! background.isRunning())
        return;

    if (calibrationProgressWindow != nullptr)
        calibrationProgressWindow->progress = background.progressBeforeStep();

    std::array<long double, numStrings> thresholds {};
    if (! background.step (analysis.evaluator.stringStates, thresholds))
        return;

    auto* display = displaySettings();
    for (int i = 0; i < numStrings; ++i)
    {
        analysis.evaluator.stringStates[(size_t) i].threshold = thresholds[(size_t) i];
        if (display != nullptr)
            xmlCorvaneConfig::setExactDouble (*display, juce::String (stringNames[i]) + "threshold", (double) thresholds[(size_t) i]);
    }
    if (display != nullptr)
    {
        display->setAttribute ("globalThresholdForShowing", -1.0);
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
        if (analysis.evaluator.isAdaptive())
            panel->showThresholdAdaptive();
        panel->enableAdaptiveToggle();
    }
}
