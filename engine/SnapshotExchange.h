#pragma once

#include <array>
#include <atomic>
#include <cstddef>

namespace corvane
{

/**
    Hands whole values from one writer thread to one reader thread without either
    waiting: a triple buffer.

    Ownership: of the three slots, the writer owns one (`back`), the reader owns
    one (`front`), and the third (`middle`) belongs to neither and is only ever
    swapped. The writer fills its slot and publish() swaps it with the middle one
    (one atomic exchange, release: what it wrote is visible to whoever takes that
    slot next); the reader's pull() swaps the middle slot with its own (acquire)
    when the writer has published since, and then reads the newest value for as
    long as it likes. No slot is ever reachable by both threads at once, so
    neither side locks, and a reader that falls behind skips to the newest value.
*/
template <typename Value>
class SnapshotExchange
{
public:
    /** Writer thread: the slot to fill (what it held is an older value, reusable). */
    Value& writeSlot() noexcept { return slots[(std::size_t) back]; }

    /** Writer thread: hands the filled slot over as the newest value. */
    void publish() noexcept { back = middle.exchange (back | freshBit, std::memory_order_acq_rel) & indexMask; }

    /** Reader thread: takes the newest value if one was published since the last
        pull; false (and the reader's value unchanged) otherwise. */
    bool pull() noexcept
    {
        if ((middle.load (std::memory_order_relaxed) & freshBit) == 0)
            return false;
        front = middle.exchange (front, std::memory_order_acq_rel) & indexMask;
        return true;
    }

    /** Reader thread: the value of the last successful pull (a default Value before). */
    const Value& newest() const noexcept { return slots[(std::size_t) front]; }

private:
    static constexpr int indexMask = 3, freshBit = 4;
    std::array<Value, 3> slots {};
    int back = 0;                  // the writer's
    std::atomic<int> middle { 1 }; // neither side's; freshBit: published, not yet pulled
    int front = 2;                 // the reader's
};

} // namespace corvane
