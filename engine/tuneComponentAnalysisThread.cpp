// The engine's analysis thread: one pass per completed frame (analysis, background
// measurement, drawing), and the calls it makes into the Display Control panel.

#include "tuneComponent.h"

#include "MicrophoneAccess.h"

#include <sched.h>

using namespace corvane;

void tuneComponent::run()
{
    if (platformHasMicrophonePermission())
    {
        const auto status = microphoneAccessStatus (deviceManager.getCurrentAudioDevice());
        if (status == MicrophoneStatus::undecided || status == MicrophoneStatus::denied)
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
            panel->initAdaptiveWindowChoices (analysis.scale.secondsPerFrame());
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

    juce::MessageManager::callAsync ([weakPanel = displayPanel, call] {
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
    show.offTuneInCents = offTuneInCents;
    show.inTuneCents = inTuneCents;
    show.flatNoteNames = analysis.getTuning().flats;
    show.impulseTestMode = analysis.signalPath.impulseTestMode;

    picture.draw (show, analysis.scale, analysis.signalPath.fftReadBuffer(), analysis.signalPath.readyBins(),
                  analysis.evaluator.stringStates, analysis.singleNote);
}

void tuneComponent::refillPanelAdaptiveChoices()
{
    if (adaptiveChoicesShown)
        withDisplayPanel (
            [seconds = analysis.scale.secondsPerFrame()] (DisplayPanelHooks& panel) { panel.refillAdaptiveWindowChoices (seconds); });
}
