// The recording level meter: the blocks it lights, the direction it fills, and
// that it repaints (and is fed) only while on screen.

#include "recorder/AudioRecorderControl.h"
#include "panels/SimpleLevelMeter.h"
#include "FakeAudioDevice.h"
#include "MessageLoop.h"
#include "NoDeviceManager.h"
#include "TestFolders.h"

#include <gtest/gtest.h>

using corvane::test::pumpUntil;

namespace
{
const juce::Colour lit (0xff00ff00), background (0xff000000);

enum class Block
{
    dim,
    lit,
    red,
    other
};

Block classify (juce::Colour c)
{
    if (c.getGreen() > 230 && c.getRed() < 30)
        return Block::lit;
    if (c.getRed() > 230 && c.getGreen() < 30)
        return Block::red;
    if (std::abs (c.getGreen() - 0x80) < 8 && c.getRed() < 30) // lit colour at alpha 0x80 over black
        return Block::dim;
    return Block::other;
}

/** The colour at the centre of each block, block 0 first. */
std::vector<Block> paintedBlocks (SimpleLevelMeter& meter)
{
    juce::Image image (juce::Image::ARGB, meter.getWidth(), meter.getHeight(), true);
    {
        juce::Graphics g (image);
        meter.paint (g);
    }
    const float w = (float) meter.getWidth(), h = (float) meter.getHeight();
    std::vector<Block> blocks;
    for (int i = 0; i < SimpleLevelMeter::numBlocks; ++i)
    {
        int x, y;
        if (h > w)
        {
            const float slot = (h - 4.0f) / 20.0f;
            x = (int) (w / 2);
            y = (int) ((h - slot) - (float) i * slot - 0.03f * slot + 0.47f * slot);
        }
        else
        {
            const float slot = (w - 4.0f) / 20.0f;
            x = (int) (2.0f + (float) i * slot + 0.03f * slot + 0.47f * slot);
            y = (int) (h / 2);
        }
        blocks.push_back (classify (image.getPixelAt (x, y)));
    }
    return blocks;
}

struct CountingMeter : SimpleLevelMeter
{
    using SimpleLevelMeter::SimpleLevelMeter;
    void paint (juce::Graphics& g) override
    {
        ++paints;
        SimpleLevelMeter::paint (g);
    }
    std::atomic<int> paints { 0 };
};

bool haveDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

/** A window-less top-level component on the desktop holding a "tab" that holds the meter. */
struct OnScreen
{
    explicit OnScreen (SimpleLevelMeter& meter)
    {
        holder.setBounds (100, 100, 300, 60);
        tab.setBounds (0, 0, 300, 60);
        meter.setBounds (8, 20, 280, 24);
        tab.addAndMakeVisible (meter);
        holder.addAndMakeVisible (tab);
        holder.setOpaque (true);
        holder.addToDesktop (0);
        holder.setVisible (true);
    }
    ~OnScreen()
    {
        tab.removeAllChildren();
        holder.removeFromDesktop();
    }

    juce::Component holder, tab;
};
} // namespace

TEST (LevelMeter, LightsBlocksForTheLevelInEitherDirection)
{
    struct Case
    {
        float level;
        int lit;
    };
    const Case cases[] = { { 0.0f, 0 }, { 0.5f, 10 }, { 0.97f, 19 }, { 0.98f, 20 }, { 1.2f, 20 } };
    struct Shape
    {
        const char* what;
        int width, height;
    };
    const Shape shapes[] = { { "vertical, filled from the bottom", 24, 155 }, { "horizontal, filled from the left", 280, 24 } };

    for (const auto& shape : shapes)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (shape.what) + ", level " + juce::String (c.level));
            SimpleLevelMeter meter;
            meter.setColour (juce::Slider::thumbColourId, lit);
            meter.setColour (juce::ResizableWindow::backgroundColourId, background);
            meter.setSize (shape.width, shape.height);
            meter.setLevel (c.level);
            EXPECT_EQ (SimpleLevelMeter::litBlocks (c.level), c.lit);

            const auto blocks = paintedBlocks (meter);
            for (int i = 0; i < SimpleLevelMeter::numBlocks; ++i)
            {
                const auto expected = i >= c.lit ? Block::dim : (i == SimpleLevelMeter::numBlocks - 1 ? Block::red : Block::lit);
                EXPECT_EQ (blocks[(size_t) i], expected) << "block " << i;
            }
        }
}

TEST (LevelMeter, RepaintsAtMostPerTickAndOnlyWhileShowing)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (./corvane.sh test provides one)";

    CountingMeter meter;
    OnScreen screen (meter);
    ASSERT_TRUE (pumpUntil ([&] { return meter.isShowing() && meter.paints > 0; }));

    // On screen: a new level is painted at the next tick.
    meter.setLevel (0.5f);
    int before = meter.paints;
    meter.timerCallback();
    EXPECT_FALSE (meter.hasNewLevel());
    ASSERT_TRUE (pumpUntil ([&] { return meter.paints > before; }));

    // Another tab in front: levels may arrive, the tick does not repaint...
    screen.tab.setVisible (false);
    meter.timerCallback();
    meter.setLevel (0.8f);
    meter.timerCallback();
    EXPECT_TRUE (meter.hasNewLevel()) << "kept for when the meter is back on screen";

    // ...until the meter is on screen again.
    screen.tab.setVisible (true);
    before = meter.paints;
    meter.timerCallback();
    EXPECT_FALSE (meter.hasNewLevel());
    ASSERT_TRUE (pumpUntil ([&] { return meter.paints > before; }));

    // Its own timer ticks five times a second.
    EXPECT_EQ (meter.getTickIntervalMs(), 200);
    meter.setLevel (0.3f);
    ASSERT_TRUE (pumpUntil ([&] { return ! meter.hasNewLevel(); }, 2000));
}

TEST (LevelMeter, TheRecorderFeedsItOnlyWhileItIsShowing)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs a display (./corvane.sh test provides one)";

    corvane::test::TempFolder home;
    auto control = std::make_shared<AudioRecorderControl> (home / "private");
    auto& recorder = control->getRecorder();
    corvane::test::FakeAudioDevice device (48000.0, 512);
    recorder.audioDeviceAboutToStart (&device);
    recorder.autoGain = true;
    recorder.recordingGain = 0.0f;

    const auto manager = std::make_shared<corvane::test::NoDeviceManager>();
    const std::vector<float> block { 0.1f, -0.25f, 0.2f };
    const float* inputs[] = { block.data() };

    {
        CountingMeter meter (control);

        // Not on screen and nothing recorded: the block is not even looked at.
        meter.timerCallback();
        EXPECT_FALSE (recorder.isMeterShowing());
        recorder.audioDeviceIOCallback (inputs, 1, nullptr, 0, 3);
        meter.timerCallback();
        EXPECT_FALSE (meter.hasNewLevel());
        EXPECT_EQ (recorder.recordingGain.load(), 0.0f);

        OnScreen screen (meter);
        ASSERT_TRUE (pumpUntil ([&] { return recorder.isMeterShowing(); }));
        recorder.audioDeviceIOCallback (inputs, 1, nullptr, 0, 3);
        EXPECT_FLOAT_EQ (recorder.recordingGain.load(), 4.0f);
        ASSERT_TRUE (pumpUntil ([&] { return meter.getLevel() == 1.0f; }, 2000)) << "automatic gain brings every block to full scale";

        // With a fixed gain the meter shows the scaled peak, once per block.
        recorder.autoGain = false;
        recorder.recordingGain = 2.0f;
        recorder.audioDeviceIOCallback (inputs, 1, nullptr, 0, 3);
        meter.timerCallback();
        EXPECT_FLOAT_EQ (meter.getLevel(), 0.5f);
        EXPECT_FALSE (recorder.takeLatestPeak().has_value()) << "the meter took it";
    }

    // The meter is gone: the recorder measures only what it writes, and the
    // recording goes on (ending it is the Sound Control panel's).
    EXPECT_FALSE (recorder.isMeterShowing());
    control->attachToDevice (manager);
    recorder.audioDeviceAboutToStart (&device);
    ASSERT_TRUE (control->startRecording().wasOk());
    recorder.audioDeviceIOCallback (inputs, 1, nullptr, 0, 3);
    EXPECT_TRUE (control->isWriting());
    control->closeRecording();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (control->getTemporaryFile().createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 3);
}
