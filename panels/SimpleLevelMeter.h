#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class AudioRecorderControl;

/**
    The recording level: a bar of 20 blocks, lit up to the peak magnitude of the
    latest block the recorder processed (1.0 = full scale = all 20, the last one
    red). Vertical when taller than wide (block 0 at the bottom), otherwise
    horizontal (block 0 at the left). No decay, no hold.

    The meter measures nothing itself. Five times a second its timer tells the
    recorder whether the meter is on screen (only then, or while writing, does
    the recorder measure blocks), takes the recorder's latest peak (two atomic
    words, see AudioRecorder) and repaints when a new one arrived and it is
    showing. The recorder knows nothing of the meter. Message thread only.
*/
class SimpleLevelMeter : public juce::Component, private juce::Timer
{
public:
    static constexpr int numBlocks = 20;
    static constexpr int ticksPerSecond = 5;

    /** `recorderControl` may be empty: levels then come only through setLevel. */
    explicit SimpleLevelMeter (std::shared_ptr<AudioRecorderControl> recorderControl = nullptr);
    ~SimpleLevelMeter() override;

    void paint (juce::Graphics&) override;

    /** Every 200 ms: takes the recorder's latest peak and repaints when one
        arrived and the meter is showing. */
    void timerCallback() override;

    /** The level to show from the next tick on. */
    void setLevel (float peak);

    float getLevel() const { return level; }
    int getTickIntervalMs() const { return getTimerInterval(); }
    /** A level arrived since the last repaint. */
    bool hasNewLevel() const { return newLevel; }

    /** Blocks lit for a level: roundToInt (level × 20), at most 20. */
    static int litBlocks (float level);

private:
    void visibilityChanged() override { updateShowing(); }
    void parentHierarchyChanged() override { updateShowing(); }
    /** Tells the recorder whether the meter is on screen. */
    void updateShowing();

    float level = 0.0f;
    bool newLevel = false;
    std::shared_ptr<AudioRecorderControl> recorderControl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimpleLevelMeter)
};
