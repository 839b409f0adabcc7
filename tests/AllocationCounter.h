#pragma once

// Linking AllocationCounter.cpp replaces the global operator new of the whole test
// binary with one that can count the calls made by one thread.

namespace corvane::test
{

void startCountingAllocations();
/** Stops counting and returns how many allocations this thread made meanwhile. */
long stopCountingAllocations();

template <typename Function>
long countAllocations (Function&& f)
{
    startCountingAllocations();
    f();
    return stopCountingAllocations();
}

} // namespace corvane::test
