/*
 * Carries samples from the audio side to the recorder through a ring of equal blocks. pushSample()
 * and endBlock() fill and publish them; run() sleeps until signalled, then writes what is waiting.
 * Only the audio side advances `published` and only the writing thread `consumed`, so the samples
 * need no lock.
 */
#include "audioRecorderThread.h"

#include "AudioRecorderControl.h"

audioRecorderThread::audioRecorderThread (std::shared_ptr<AudioRecorderControl> control, int length)
    : juce::Thread ("Filtered Audio Recording Control Thread"),
      recorderControl (std::move (control)),
      blockLength (juce::jmax (1, length)),
      blocks ((size_t) (numBlocks * blockLength), 0.0f)
{
    filling = blocks.data();
}

audioRecorderThread::~audioRecorderThread()
{
    // The flag must be set before the signal: woken first, the thread could see no request, wait
    // again, and stopThread (-1) would never return.
    signalThreadShouldExit();
    wakeEvent.signal();
    stopThread (-1);
}

void audioRecorderThread::pushSample (float x) noexcept
{
    jassert (samplesInBlock < blockLength); // a full block is handed over at once
    filling[samplesInBlock++] = x;
    if (samplesInBlock == blockLength)
        endBlock();
}

void audioRecorderThread::endBlock() noexcept
{
    if (samplesInBlock == 0)
        return;

    const auto p = published.load (std::memory_order_relaxed);
    const auto c = consumed.load (std::memory_order_acquire);

    // After publishing, the next block to fill must not be one still waiting.
    if (p - c >= (std::uint32_t) numBlocks - 1)
    {
        // Example: p = 9, c = 2 leaves 7 blocks waiting, and the next slot, 10 % 8 = 2, is the one
        // the writer reads next.
        droppedBlocks.fetch_add (1, std::memory_order_relaxed);
        samplesInBlock = 0; // fill the same block again
        return;
    }

    // Stored before `published`, whose release makes the size and samples visible to the writer.
    blockSizes[p % numBlocks] = samplesInBlock;
    published.store (p + 1, std::memory_order_release);
    filling = blocks.data() + (size_t) ((p + 1) % numBlocks) * (size_t) blockLength;
    samplesInBlock = 0;

    dataReady.store (true, std::memory_order_release);
    wakeEvent.signal();
}

void audioRecorderThread::run()
{
    for (;;)
    {
        wakeEvent.wait (-1);
        const bool exiting = threadShouldExit();
        // Cleared before the writing, so a block published meanwhile sets it again. The exchange
        // comes first in the condition and thus runs on exit too.
        if (dataReady.exchange (false, std::memory_order_acquire) || exiting)
            writePublishedBlocks();
        if (exiting)
            return;
    }
}

void audioRecorderThread::writePublishedBlocks()
{
    auto& recorder = recorderControl->getRecorder();
    auto c = consumed.load (std::memory_order_relaxed);
    for (auto p = published.load (std::memory_order_acquire); c != p; p = published.load (std::memory_order_acquire))
    {
        const auto slot = c % numBlocks;
        recorder.writeFilteredBlock (blocks.data() + (size_t) slot * (size_t) blockLength, blockSizes[slot]);
        consumed.store (++c, std::memory_order_release);
        {
            const std::lock_guard<std::mutex> guard (writtenLock); // a waiter is either before its check or waiting
        }
        writtenCondition.notify_all();
    }
}

bool audioRecorderThread::waitUntilWritten (std::chrono::milliseconds timeout)
{
    // A partly filled block is not covered until endBlock() publishes it. The signed difference
    // below survives counter wrap: consumed 0xFFFFFFFF against wanted 1 gives -2, still waiting.
    const auto wanted = published.load (std::memory_order_acquire);
    std::unique_lock<std::mutex> guard (writtenLock);
    // Counted from `wanted` so blocks the audio side hands over meanwhile do not prolong the wait.
    return writtenCondition.wait_for (guard, timeout,
                                      [&] { return (std::int32_t) (consumed.load (std::memory_order_acquire) - wanted) >= 0; });
}
