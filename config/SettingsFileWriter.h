#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace corvane
{

/**
    Writes the settings file on a thread of its own, so that a change made on
    the message thread (every step of a slider's drag is one) never waits for
    the disk: writing syncs the file, which takes milliseconds, and more on a
    busy disk.

    Why a worker and not a timer on the message thread: the text is made on the
    message thread (the tree is that thread's and a few kilobytes serialise in
    microseconds), but the write itself must leave that thread, so a thread is
    needed either way; the thread also coalesces. A text handed over replaces
    one not yet written, and the thread waits `settleTime` after the first of a
    burst before it writes, so a drag writes the file a few times a second, not
    at every step, and the last value handed over is always the one written
    last.

    Every write goes through settingsFiles::writeTextFile: a temporary beside
    the file, synced, then renamed over it, so a kill at any moment leaves the
    old file or the new one whole. A write that fails is tried again every
    `retryInterval` until it succeeds or a newer text replaces it.

    Hand-off: `pending`, the outcome and the counters live under `lock`; the
    message thread holds it only to swap a text in or read the outcome, the
    thread only to take a text out or store an outcome, never while writing.
    `attemptEnded` is called on the writer's thread after every attempt (the
    owner posts it to the message thread).
*/
class SettingsFileWriter
{
public:
    /** What the last attempt did: `why` is empty when the file was written. */
    struct Outcome
    {
        bool written = true;
        juce::String why;
    };

    /** The thread's name (at most 15 characters). */
    static constexpr const char* threadName = "Settings Writer";
    static constexpr std::chrono::milliseconds settleTime { 250 };
    static constexpr std::chrono::milliseconds retryInterval { 2000 };

    SettingsFileWriter (juce::File target, std::function<void()> attemptEnded);
    /** Tries once more what was handed over and not yet tried, then ends. */
    ~SettingsFileWriter();

    /** Hands over the file's next content; returns at once. Any thread. */
    void write (juce::String text);

    /** Writes what was handed over at once (no settle time) and waits until it
        has been tried, at most `timeout`. The outcome of that attempt, or
        nothing when the time ran out first. With nothing handed over, the last
        outcome. Not on the writer's thread. */
    std::optional<Outcome> flush (std::chrono::milliseconds timeout);

    /** The outcome of the latest attempt. Any thread. */
    Outcome lastOutcome() const;
    /** How many writes were attempted (tests and benchmarks count them). Any thread. */
    int attempts() const;

private:
    void run();
    Outcome attempt (const juce::String& text) const;

    const juce::File target;
    const std::function<void()> attemptEnded;

    using Clock = std::chrono::steady_clock;
    mutable std::mutex lock;
    std::condition_variable changed;
    std::optional<juce::String> pending; // the newest text not yet tried
    Clock::time_point pendingSince;
    std::optional<juce::String> failed; // the last text tried, while its write failed
    unsigned long handedOver = 0, tried = 0;
    int attemptsMade = 0;
    int flushesWaiting = 0;
    bool stopping = false;
    Outcome outcome;

    std::thread thread; // last: starts once everything above exists

    JUCE_DECLARE_NON_COPYABLE (SettingsFileWriter)
};

} // namespace corvane
