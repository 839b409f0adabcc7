// The engine's analysis thread: one pass per completed frame (analysis,
// background measurement, the snapshot for the Tune tab), and what it hands to
// the message thread.

#include "TunerEngine.h"

#include "MicrophoneAccess.h"

#include <algorithm>

using namespace corvane;

void TunerEngine::run()
{
    if (platformHasMicrophonePermission())
    {
        const auto status = microphoneAccessStatus (deviceManager.getCurrentAudioDevice());
        if (status == MicrophoneStatus::undecided || status == MicrophoneStatus::denied)
            startTimer (1000);
    }

    while (! threadShouldExit())
    {
        if (adaptiveChoicesPending)
            triggerAsyncUpdate(); // the panel's adaptive list is filled on the message thread
        wakeEvent.wait (-1);
        processReadyFrame();
    }
}

bool TunerEngine::processReadyFrame()
{
    // A cheap look before taking the lock (e.g. the destructor's wake-up);
    // analysisPass looks again under it.
    if (! analysis.signalPath.isFrameReady())
        return false;
    return analysisPass();
}

void TunerEngine::withDisplayPanel (std::function<void (DisplayPanelHooks&)> call)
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

bool TunerEngine::analysisPass()
{
    const juce::ScopedLock guard (analysisLock);

    // The frame seen ready before the lock may be gone: a reconfiguration in
    // between restarted the frame (clearing the flag) and rebuilt the banks, and
    // the audio thread may be filling the old ready bank again. Every
    // reconfiguration holds analysisLock, and while the flag is set the audio
    // thread writes only the filling bank and buffer, so a flag seen set here
    // keeps the ready bank and buffer ours until releaseFrame below.
    if (! analysis.signalPath.isFrameReady())
        return false;

    analysis.runPass();
    measureBackgroundStep();
    publishSnapshot(); // reads the ready bank and FFT buffer: before the release
    ++passCount;

    // Still under analysisLock: the flag cleared here is the one of the frame
    // just read, never one that a reconfiguration and a newer hand-off set.
    analysis.signalPath.releaseFrame();
    return true;
}

void TunerEngine::publishSnapshot()
{
    // The slot is the analysis thread's alone until publish(); assigning into
    // vectors of the sizes it held before reuses their storage.
    auto& snapshot = snapshots.writeSlot();
    snapshot.pass = passCount.load() + 1;
    snapshot.scale = analysis.scale;
    snapshot.stringMarksVersion = stringMarksVersion;
    snapshot.strings = analysis.evaluator.stringStates;
    snapshot.note = analysis.singleNote;
    snapshot.bins = analysis.signalPath.readyBins();
    snapshot.spectrumEnabled = analysis.signalPath.isSpectrumEnabled();
    if (const double* magnitudes = analysis.signalPath.fftReadBuffer())
    {
        // The picture reads the bins up to the highest shown one; the buffer holds 2 * fftSize.
        const int count = std::clamp (analysis.scale.highestShownBin + 1, 0, 2 * analysis.signalPath.getFftSize());
        snapshot.spectrum.assign (magnitudes, magnitudes + count);
    }
    else
    {
        snapshot.spectrum.clear();
    }
    snapshot.flatNoteNames = analysis.getTuning().flats;
    snapshot.impulseTestMode = analysis.signalPath.impulseTestMode;
    snapshots.publish();
}

void TunerEngine::handleAsyncUpdate()
{
    // Message thread: what the analysis and audio threads posted.
    if (adaptiveChoicesPending.exchange (false))
        if (auto panel = displayPanel.lock())
            panel->initAdaptiveWindowChoices (analysis.scale.secondsPerFrame());

    if (backgroundResultReady.exchange (false))
        storeBackgroundResult();

    std::vector<EngineWarning> warnings;
    {
        const std::lock_guard<std::mutex> guard (warningsLock);
        warnings.swap (pendingWarnings);
    }
    for (const auto& w : warnings)
        listeners.call ([&w] (EngineListener& l) { l.engineWarning (w); });
}

void TunerEngine::warn (EngineWarning warning)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm != nullptr && mm->isThisTheMessageThread())
    {
        listeners.call ([&warning] (EngineListener& l) { l.engineWarning (warning); });
        return;
    }
    {
        const std::lock_guard<std::mutex> guard (warningsLock);
        pendingWarnings.push_back (std::move (warning));
    }
    triggerAsyncUpdate();
}

void TunerEngine::refillPanelAdaptiveChoices()
{
    if (adaptiveChoicesShown)
        withDisplayPanel (
            [seconds = analysis.scale.secondsPerFrame()] (DisplayPanelHooks& panel) { panel.refillAdaptiveWindowChoices (seconds); });
}
