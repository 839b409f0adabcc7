// The engine's side of recording: it owns the recorder control for the life of
// the program and decides its source. Raw: the recorder is an audio callback of
// the device manager. Filtered: the signal path hands each analysis sample to
// the filtered feed, whose thread writes whole blocks.

#include "tuneComponent.h"

void tuneComponent::FilteredFeedSink::analysisSample (float y) noexcept
{
    feed.pushSample (y); // passes nothing while the feed is closed
}

void tuneComponent::FilteredFeedSink::frameCompleted() noexcept
{
    feed.frameEnded();
}

void tuneComponent::startFilteredRecording()
{
    if (filteredFeed.isActive())
        return;
    recorderControl->detachFromDevice();
    restartFilteredFeed();
}

void tuneComponent::restartFilteredFeed()
{
    // Blocks of one frame at the analysis rate. start() closes a running feed
    // first and returns only once the audio thread has left it.
    filteredFeed.start (recorderControl, analysis.signalPath.getFftSize(), analysis.signalPath.getAnalysisRate());
}

void tuneComponent::stopFilteredRecording()
{
    filteredFeed.stop(); // returns once the audio thread can no longer be inside the feed
}

bool tuneComponent::isFilteredRecording() const
{
    return filteredFeed.isActive();
}

bool tuneComponent::isRecorderOnDevice() const
{
    return recorderControl->isOnDevice();
}

void tuneComponent::putRecorderOnDevice()
{
    recorderControl->attachToDevice (deviceManagerOwner);
}
