#pragma once

#include <atomic>
#include <cassert>
#include <cstdint>
#include <memory>

namespace corvane
{

/**
    The latest samples of a signal, written by the audio side and copied by the
    analysis side without either waiting (a sequence lock that never blocks).

    Before each slot the writer announces the sample it is about to write in
    `claimed`, then a release fence, then the slot; publish() then makes the
    written samples visible with a release store of `count`. The slots are
    atomics written and read relaxed, so a reader racing the writer reads an old
    or a new sample, never a torn one. copyLatest() copies only samples below
    `count` (acquire), then an acquire fence, then reads `claimed`: had any slot
    it read already been overwritten, the writer's fence orders that claim before
    the slot, so the claim is seen and the copy refused. clear() is the owner's,
    kept apart from the writer as the rest of its signal path.
*/
class SampleRing
{
public:
    /** `length` a power of two. */
    explicit SampleRing (int length)
        : size (length),
          slots (new std::atomic<float>[(size_t) length])
    {
        assert (length > 0 && (length & (length - 1)) == 0);
        clear();
    }

    int length() const noexcept { return size; }

    void clear() noexcept
    {
        pending = 0;
        count.store (0, std::memory_order_release);
        claimed.store (0, std::memory_order_release);
    }

    /** Writer: one more sample, seen by readers after the next publish(). */
    void write (float x) noexcept
    {
        claimed.store (pending + 1, std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_release);
        slots[(size_t) (pending & (size - 1))].store (x, std::memory_order_relaxed);
        ++pending;
    }

    /** Writer: makes every sample written so far visible (release). */
    void publish() noexcept { count.store (pending, std::memory_order_release); }

    /** Writer: samples written, published or not. */
    int64_t writtenByWriter() const noexcept { return pending; }

    /** Samples published since the last clear() (acquire). */
    int64_t written() const noexcept { return count.load (std::memory_order_acquire); }

    /** Copies the `length` samples that end at sample `end` (exclusive), oldest
        first. False when they are not all in the ring, or may have been
        overwritten while copying. */
    bool copyLatest (int64_t end, int length, float* out) const noexcept
    {
        const int64_t start = end - length;
        if (start < 0 || length > size || end > written())
            return false;
        for (int i = 0; i < length; ++i)
            out[i] = slots[(size_t) ((start + i) & (size - 1))].load (std::memory_order_relaxed);
        // The slot of `start` is overwritten by sample start + size, claimed first.
        std::atomic_thread_fence (std::memory_order_acquire);
        return claimed.load (std::memory_order_relaxed) - start <= size;
    }

private:
    const int size;
    std::unique_ptr<std::atomic<float>[]> slots;
    int64_t pending = 0;                // the writer's own count
    std::atomic<int64_t> count { 0 };   // samples whose slots are written
    std::atomic<int64_t> claimed { 0 }; // samples whose slots may be written
};

} // namespace corvane
