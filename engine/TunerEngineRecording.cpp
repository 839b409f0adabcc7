// The engine's side of recording: it owns the recorder control for the life of
// the program and decides its source. Raw: the recorder is an audio callback of
// the device manager. Filtered: the signal path hands each analysis sample to
// the filtered feed, whose thread writes whole blocks.

#include "TunerEngine.h"

using namespace corvane;

void TunerEngine::FilteredFeedSink::analysisSample (float y) noexcept
{
    feed.pushSample (y); // passes nothing while the feed is closed
}

void TunerEngine::FilteredFeedSink::frameCompleted() noexcept
{
    feed.frameEnded();
}

void TunerEngine::startFilteredRecording()
{
    if (filteredFeed.isActive())
        return;
    recorderControl->detachFromDevice();
    restartFilteredFeed();
}

void TunerEngine::restartFilteredFeed()
{
    // Blocks of one frame at the analysis rate. start() closes a running feed
    // first and returns only once the audio thread has left it.
    filteredFeed.start (recorderControl, analysis.signalPath.getFftSize(), analysis.signalPath.getAnalysisRate());
}

void TunerEngine::stopFilteredRecording()
{
    filteredFeed.stop(); // returns once the audio thread can no longer be inside the feed
}

bool TunerEngine::isFilteredRecording() const
{
    return filteredFeed.isActive();
}

bool TunerEngine::isRecorderOnDevice() const
{
    return recorderControl->isOnDevice();
}

void TunerEngine::putRecorderOnDevice()
{
    recorderControl->attachToDevice (deviceManagerOwner);
}
