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
    if (showNewestSnapshot())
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
