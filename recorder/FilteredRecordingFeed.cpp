#include "FilteredRecordingFeed.h"

#include "AudioRecorderControl.h"

namespace corvane
{

void FilteredRecordingFeed::start (std::shared_ptr<AudioRecorderControl> control, int fftSize, double analysisRate)
{
    stop();
    if (control == nullptr || fftSize <= 0 || analysisRate <= 0.0)
        return;

    control->detachFromDevice();
    control->getRecorder().prepareForFilteredSource (analysisRate, fftSize);

    recorderControl = control;
    recorderControl->setSourceDrain ([this] { drain(); });
    filteredRecorderThread = std::make_unique<audioRecorderThread> (std::move (control), fftSize);
    filteredRecorderThread->startThread (juce::Thread::Priority::low);
    gate.open();
}

void FilteredRecordingFeed::drain()
{
    if (filteredRecorderThread == nullptr)
        return;
    // With the gate closed the audio thread is out of the hand-off, so the block
    // begun can be handed over from here; reopening the gate (sequentially
    // consistent) lets the audio thread go on from the next block.
    gate.close();
    filteredRecorderThread->endBlock();
    // The thread writes a block in microseconds and never waits for us; the
    // deadline only bounds a thread starved of the processor (the take then
    // holds a few blocks more or less, never a torn one).
    filteredRecorderThread->waitUntilWritten (drainDeadline);
    gate.open();
}

void FilteredRecordingFeed::stop()
{
    gate.close(); // from here on the audio thread is out of the hand-off and stays out
    if (filteredRecorderThread != nullptr)
    {
        filteredRecorderThread->endBlock(); // the block begun is written too
        filteredRecorderThread.reset();     // writes what was handed over, then ends
    }
    if (recorderControl != nullptr)
    {
        recorderControl->setSourceDrain ({});
        recorderControl->getRecorder().audioDeviceStopped(); // no source runs until the caller attaches one
        recorderControl.reset();
    }
}

} // namespace corvane
