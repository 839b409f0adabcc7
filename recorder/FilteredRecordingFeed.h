#pragma once

#include "AudioThreadGate.h"
#include "audioRecorderThread.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <memory>

class AudioRecorderControl;

namespace corvane
{

/**
    The engine's switch for the filtered recording source.

    Message thread: start() takes the recorder off the device, tells it the rate
    and block length of the analysis signal, starts an audioRecorderThread and
    gives the recorder control its drain(); stop() ends the feed. Audio thread:
    pushSample() for every analysis sample (before the analysis window) and
    frameEnded() at every analysis frame end; both return at once while the
    feed is stopped.

    Stopping safely: the audio-thread calls pass through `gate`, an
    AudioThreadGate (an atomic open flag plus an atomic count of audio-thread
    calls inside). stop() closes the gate and waits until the count is 0; only
    then is the thread, with its blocks, released. So the audio thread can
    never be inside the hand-off when what it uses is freed, and it never
    waits for the message thread.
*/
class FilteredRecordingFeed
{
public:
    FilteredRecordingFeed() = default;
    ~FilteredRecordingFeed() { stop(); }

    /** Starts feeding `control`'s recorder with blocks of `fftSize` samples at
        `analysisRate`. An active feed is stopped first (so a new frame length is
        applied by calling start again). Must not run on the audio thread. */
    void start (std::shared_ptr<AudioRecorderControl> control, int fftSize, double analysisRate);

    /** Ends the feed: returns once the audio thread has left it; the block begun
        and every block handed over are written. The recorder's rate is then 0
        until a source starts again: putting the recorder back on the device is
        the caller's step. */
    void stop();

    bool isActive() const noexcept { return gate.isOpen(); }

    /** Hands over the block begun and returns once the thread has written every
        block handed over (to a recording, if one runs); the feed goes on. The
        recorder control calls it when a recording starts or stops, so a take
        holds what was played between the two and nothing else. */
    void drain();

    /** The longest drain() waits for the thread. */
    static constexpr std::chrono::milliseconds drainDeadline { 500 };

    // ---- audio thread ------------------------------------------------------------
    void pushSample (float x) noexcept
    {
        const AudioThreadGate::Entry entry (gate);
        if (entry)
            filteredRecorderThread->pushSample (x);
    }

    void frameEnded() noexcept
    {
        const AudioThreadGate::Entry entry (gate);
        if (entry)
            filteredRecorderThread->endBlock();
    }

    /** The worker while the feed is active (nullptr otherwise); message thread. */
    audioRecorderThread* getThread() const noexcept { return filteredRecorderThread.get(); }

private:
    AudioThreadGate gate;
    std::unique_ptr<audioRecorderThread> filteredRecorderThread;
    std::shared_ptr<AudioRecorderControl> recorderControl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilteredRecordingFeed)
};

} // namespace corvane
