/*
 * Moves the recorder's peak to the screen in two steps: a timer tick stores it in level and marks
 * newLevel, and paint later turns level into lit blocks. The recorder's on-screen flag is
 * refreshed on the way and cleared at destruction.
 */
#include "SimpleLevelMeter.h"

#include "recorder/AudioRecorderControl.h"

SimpleLevelMeter::SimpleLevelMeter (std::shared_ptr<AudioRecorderControl> control)
    : recorderControl (std::move (control))
{
    startTimerHz (ticksPerSecond);
}

SimpleLevelMeter::~SimpleLevelMeter()
{
    stopTimer();
    if (recorderControl != nullptr)
        recorderControl->getRecorder().setMeterShowing (false);
}

int SimpleLevelMeter::litBlocks (float value)
{
    // Written as a negation so that NaN gives 0 as well, instead of reaching roundToInt. A level
    // of 0.52 gives 10.4 and lights 10 blocks.
    if (! (value > 0.0f))
        return 0;
    return juce::jmin (numBlocks, juce::roundToInt (value * (float) numBlocks));
}

void SimpleLevelMeter::setLevel (float peak)
{
    level = peak;
    newLevel = true;
}

void SimpleLevelMeter::updateShowing()
{
    if (recorderControl != nullptr)
        recorderControl->getRecorder().setMeterShowing (isShowing());
}

void SimpleLevelMeter::timerCallback()
{
    // Hiding a parent calls neither visibility callback here, so each tick asks again.
    updateShowing();
    if (recorderControl != nullptr)
        if (const auto peak = recorderControl->getRecorder().takeLatestPeak())
            setLevel (*peak);
    // While hidden, newLevel stays set, so the first tick after showing paints the latest level.
    if (newLevel && isShowing())
    {
        repaint();
        newLevel = false;
    }
}

void SimpleLevelMeter::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    g.setColour (findColour (juce::ResizableWindow::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, width, height, 3.0f);

    const int lit = litBlocks (level);
    const auto on = findColour (juce::Slider::thumbColourId);
    const auto dim = on.withAlpha ((juce::uint8) 0x80);

    for (int i = 0; i < numBlocks; ++i)
    {
        g.setColour (i >= lit ? dim : (i < numBlocks - 1 ? on : juce::Colours::red));

        if (height > width)
        {
            const float slot = (height - 4.0f) / (float) numBlocks;
            g.fillRoundedRectangle (2.0f, (height - slot) - (float) i * slot - 0.03f * slot, width - 4.0f, 0.94f * slot, 0.1f * slot);
        }
        else
        {
            // A 204 pixel width gives slots of 10: each block is 9.4 wide with 0.3 free on either
            // side.
            const float slot = (width - 4.0f) / (float) numBlocks;
            g.fillRoundedRectangle (2.0f + (float) i * slot + 0.03f * slot, 2.0f, 0.94f * slot, height - 4.0f, 0.1f * slot);
        }
    }
}
