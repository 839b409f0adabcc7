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
        wakeEvent.wait (-1);
        processWakeUp();
    }
}

bool TunerEngine::processWakeUp()
{
    return processReadyFrame() || readingsBetweenPasses();
}

bool TunerEngine::processReadyFrame()
{
    // A cheap look before taking the lock (e.g. the destructor's wake-up);
    // analysisPass looks again under it.
    if (! analysis.signalPath.isFrameReady())
        return false;
    return analysisPass();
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
    analysis.fillSnapshot (lastPassSnapshot);
    lastPassSnapshot.pass = passCount.load() + 1;
    lastPassSnapshot.stringMarksVersion = stringMarksVersion;
    lastPassRecordsVersion = analysis.getRecordsVersion();
    publishReadings();
}

void TunerEngine::publishReadings()
{
    // The slot is the analysis thread's alone until publish(); it held an older
    // snapshot of the same sizes, so the copies allocate nothing.
    auto& snapshot = snapshots.writeSlot();
    snapshot = lastPassSnapshot;
    analysis.fillReadings (snapshot);
    snapshot.reading = ++readingCount;
    lastPublishedLive = analysis.anythingSounds();
    snapshots.publish();
}

bool TunerEngine::readingsBetweenPasses()
{
    const juce::ScopedLock guard (analysisLock);
    // Only beside a pass of the records as they are: a reconfiguration since
    // rebuilt them, and its next pass will be published whole.
    if (lastPassSnapshot.pass == 0 || lastPassRecordsVersion != analysis.getRecordsVersion())
        return false;
    const auto& path = analysis.signalPath;
    if (! analysis.updateReadings (path.analysisHistory.written(), path.singleNoteInput.written()))
        return false;

    if (! analysis.anythingSounds() && ! lastPublishedLive)
        return false;
    publishReadings();
    return true;
}

void TunerEngine::handleAsyncUpdate()
{
    // Message thread: what the analysis and audio threads posted.
    if (backgroundResultReady.exchange (false))
        storeBackgroundResult();

    std::vector<std::function<void (EngineListener&)>> events;
    {
        const std::lock_guard<std::mutex> guard (eventsLock);
        events.swap (pendingEvents);
    }
    for (const auto& event : events)
        listeners.call (event);
}

void TunerEngine::tell (std::function<void (EngineListener&)> event)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm != nullptr && mm->isThisTheMessageThread())
    {
        listeners.call (event);
        return;
    }
    tellLater (std::move (event));
}

void TunerEngine::tellLater (std::function<void (EngineListener&)> event)
{
    {
        const std::lock_guard<std::mutex> guard (eventsLock);
        pendingEvents.push_back (std::move (event));
    }
    triggerAsyncUpdate();
}

void TunerEngine::warn (EngineWarning warning)
{
    // Always from the message loop, even when raised on the message thread: a
    // listener that shows the warning is then never inside the call that raised
    // it, so nothing it lets run (a box's own loop) re-enters the engine mid-call.
    tellLater ([warning = std::move (warning)] (EngineListener& l) { l.engineWarning (warning); });
}
