#include "tuneComponent.h"

#include "app/RepaintRate.h"

tuneComponent::tuneComponent (corvane::TunerEngine& e)
    : engine (e),
      displayImage (juce::Image::ARGB, pictureWidth, pictureHeight, true)
{
    setOpaque (true);
    setSize (pictureWidth, pictureHeight);
    startTimerHz ((int) repaintRate::maximumHz);
}

tuneComponent::~tuneComponent()
{
    stopTimer();
}

void tuneComponent::timerCallback()
{
    // Between passes only the strobe moves: it is drawn again at this timer's
    // rate from the pass shown (ours until the next pull), and only while
    // something sounds, so a quiet tuner repaints no more than before.
    if (showNewestSnapshot() ||
        (shownSnapshot != nullptr && picture.drawStrobeFrame (engine.getDisplaySwitches (*shownSnapshot), shownSnapshot->strings)))
        repaint();
}

bool tuneComponent::showNewestSnapshot()
{
    const auto* snapshot = engine.pullSnapshot();
    if (snapshot == nullptr)
        return false;

    if (snapshot->stringMarksVersion != shownMarksVersion)
    {
        picture.buildStringLabels (snapshot->scale, snapshot->strings);
        shownMarksVersion = snapshot->stringMarksVersion;
    }
    picture.draw (engine.getDisplaySwitches (*snapshot), *snapshot);
    shownPass = snapshot->pass;
    shownSnapshot = snapshot;
    return true;
}

void tuneComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    g.setOpacity (1.0f);
    g.drawImage (displayImage, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

void tuneComponent::resized()
{
    if (getWidth() != pictureWidth || getHeight() != pictureHeight)
        setSize (pictureWidth, pictureHeight);
}

void tuneComponent::parentSizeChanged()
{
    resized();
}
