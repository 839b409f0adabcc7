#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

class AudioRecorderControl;

/**
    The recording level: a bar of 20 blocks, lit up to the peak magnitude of the
    latest block the recorder processed (1.0 = full scale = all 20, the last one
    red). Vertical when taller than wide (block 0 at the bottom), otherwise
    horizontal (block 0 at the left). No decay, no hold.

    The meter measures nothing itself: the recorder's audio side calls setLevel()
    while acceptsLevels() says the meter is on screen. The meter repaints from
    its own timer, at most five times a second, and only when a new level has
    arrived and it is showing.

    Threads: setLevel() and acceptsLevels() are the audio side's (atomics only);
    everything else is the message thread's. `showing` is the message thread's
    answer to isShowing(), refreshed on every tick and on visibility changes, so
    the audio side never walks the component tree.

    Constructed with the recorder control, the meter registers itself with the
    control's recorder and withdraws on destruction (the recorder is then sure
    to have stopped using it); the destructor also takes the recorder off the
    device and closes a recording under way (the file stays in the temporary
    folder).
*/
class SimpleLevelMeter : public juce::Component, private juce::Timer
{
public:
    static constexpr int numBlocks = 20;
    static constexpr int ticksPerSecond = 5;

    explicit SimpleLevelMeter (std::shared_ptr<AudioRecorderControl> recorderControl = nullptr);
    ~SimpleLevelMeter() override;

    void paint (juce::Graphics&) override;

    /** Message thread, every 200 ms: repaints when a level arrived and the meter is showing. */
    void timerCallback() override;

    // ---- audio side ----------------------------------------------------------
    void setLevel (float peak) noexcept
    {
        level.store (peak, std::memory_order_relaxed);
        newLevel.store (true, std::memory_order_relaxed);
    }

    /** The meter is on screen (as of the last check on the message thread). */
    bool acceptsLevels() const noexcept { return showing.load (std::memory_order_relaxed); }

    // ---- state -----------------------------------------------------------------
    float getLevel() const noexcept { return level.load (std::memory_order_relaxed); }
    int getTickIntervalMs() const { return getTimerInterval(); }
    /** A level arrived since the last repaint. */
    bool hasNewLevel() const noexcept { return newLevel.load (std::memory_order_relaxed); }

    /** Blocks lit for a level: roundToInt (level × 20), at most 20. */
    static int litBlocks (float level);

private:
    void visibilityChanged() override { updateShowing(); }
    void parentHierarchyChanged() override { updateShowing(); }
    void updateShowing() { showing.store (isShowing(), std::memory_order_relaxed); }

    std::atomic<float> level { 0.0f };
    std::atomic<bool> newLevel { false };
    std::atomic<bool> showing { false };
    std::shared_ptr<AudioRecorderControl> recorderControl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleLevelMeter)
};
