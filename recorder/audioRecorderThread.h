#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class AudioRecorderControl;

/**
    The thread "Filtered Audio Recording Control Thread": takes the blocks of the
    engine's analysis signal that the audio thread completes and passes them to
    the recorder's writeFilteredBlock().

    Hand-off: the audio side fills one of `numBlocks` blocks; when a block is
    complete it publishes it (release store of `published`), sets `dataReady`
    and signals the auto-reset `wakeEvent`. The thread clears `dataReady`, then
    writes every published block in order and gives each back (release store of
    `consumed`) only after writing it, so the audio side never fills a block the
    thread is still reading. When all other blocks are still waiting, the block
    just completed is dropped and filled again (counted in getDroppedBlocks());
    at the analysis rates a block lasts about 0.3 s, so that takes a thread
    stalled for about two seconds.

    Waiting for the writes: the thread signals `writtenCondition` after every
    block it gives back (taking `writtenLock` in between, so a waiter that has
    just found blocks pending is already waiting when the signal comes); the
    audio side never touches either.

    Destruction asks the thread to exit, signals `wakeEvent` and waits for it
    without a time limit; the thread writes the blocks still published before
    it ends.
*/
class audioRecorderThread : public juce::Thread
{
public:
    static constexpr int numBlocks = 8;

    audioRecorderThread (std::shared_ptr<AudioRecorderControl> recorderControl, int blockLength);
    ~audioRecorderThread() override;

    // ---- audio side (one thread at a time); never allocate, never wait --------
    /** One sample into the block being filled; a full block is handed over. */
    void pushSample (float x) noexcept;
    /** Hands over the block being filled now, if it holds any sample. */
    void endBlock() noexcept;

    // ---- state -------------------------------------------------------------------
    int getBlockLength() const noexcept { return blockLength; }
    int getDroppedBlocks() const noexcept { return droppedBlocks.load(); }
    /** Blocks handed over and not yet written. */
    int getPendingBlocks() const noexcept { return (int) (published.load() - consumed.load()); }

    /** Waits until every block handed over so far is written, at most `timeout`
        (the thread writes a block in microseconds, but runs at low priority);
        false when the time ran out first. Not on the audio thread: it waits on
        a condition the writing thread signals after each block, never sleeps
        in a loop. */
    bool waitUntilWritten (std::chrono::milliseconds timeout);

private:
    void run() override;
    void writePublishedBlocks();

    std::shared_ptr<AudioRecorderControl> recorderControl;
    const int blockLength;
    std::vector<float> blocks;                // numBlocks × blockLength
    std::array<int, numBlocks> blockSizes {}; // samples in each published block

    // Audio side only.
    float* filling = nullptr;
    int samplesInBlock = 0;

    std::atomic<std::uint32_t> published { 0 }, consumed { 0 };
    std::atomic<bool> dataReady { false };
    juce::WaitableEvent wakeEvent; // auto-reset: one signal wakes one wait
    std::atomic<int> droppedBlocks { 0 };
    std::mutex writtenLock;
    std::condition_variable writtenCondition;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (audioRecorderThread)
};
