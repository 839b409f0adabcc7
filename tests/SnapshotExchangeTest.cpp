// The hand-off of whole values from the analysis thread to the message thread.

#include "engine/SnapshotExchange.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
/** A value that shows when it is torn: every element holds the same number. */
struct Stamped
{
    std::vector<long> numbers = std::vector<long> (256, 0);
    bool whole() const
    {
        for (long n : numbers)
            if (n != numbers.front())
                return false;
        return true;
    }
};
} // namespace

TEST (SnapshotExchange, TheReaderGetsOnlyTheNewestValueAndOnlyOnce)
{
    corvane::SnapshotExchange<int> exchange;
    EXPECT_FALSE (exchange.pull()) << "nothing published yet";

    for (int v : { 1, 2, 3 })
    {
        exchange.writeSlot() = v;
        exchange.publish();
    }
    ASSERT_TRUE (exchange.pull());
    EXPECT_EQ (exchange.newest(), 3) << "a reader that fell behind skips to the newest";
    EXPECT_FALSE (exchange.pull()) << "no new value since";
    EXPECT_EQ (exchange.newest(), 3) << "the reader keeps its value";

    exchange.writeSlot() = 4;
    EXPECT_FALSE (exchange.pull()) << "a value being written is not handed over";
    exchange.publish();
    ASSERT_TRUE (exchange.pull());
    EXPECT_EQ (exchange.newest(), 4);
}

TEST (SnapshotExchange, AReaderOnAnotherThreadNeverSeesAValueHalfWritten)
{
    corvane::SnapshotExchange<Stamped> exchange;
    constexpr long wantedPulls = 2000;
    std::atomic<long> pulls { 0 };
    std::atomic<long> lastPublished { -1 }; // set once the writer stops

    // The writer goes on until the reader has taken many values, so the two
    // overlap however the threads are scheduled.
    std::thread writer ([&] {
        long v = 0;
        while (pulls.load() < wantedPulls)
        {
            auto& slot = exchange.writeSlot();
            ++v;
            for (auto& n : slot.numbers)
                n = v;
            exchange.publish();
        }
        lastPublished = v;
    });

    long previous = 0, torn = 0, backwards = 0;
    while (lastPublished.load() < 0 || previous != lastPublished.load())
    {
        if (! exchange.pull())
            continue;
        const auto& value = exchange.newest();
        ++pulls;
        torn += value.whole() ? 0 : 1;
        backwards += value.numbers.front() <= previous ? 1 : 0;
        previous = value.numbers.front();
    }
    writer.join();

    EXPECT_EQ (torn, 0);
    EXPECT_EQ (backwards, 0) << "each pull gives a newer value";
    EXPECT_EQ (previous, lastPublished.load()) << "the last value published is the last one read";
    EXPECT_GE (pulls.load(), wantedPulls);
}
