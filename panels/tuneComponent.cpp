#include "tuneComponent.h"

tuneComponent::tuneComponent (corvane::TunerEngine& e)
    : engine (e),
      displayImage (juce::Image::ARGB, pictureWidth, pictureHeight, true)
{
    setOpaque (true);
    setSize (pictureWidth, pictureHeight);
}

void tuneComponent::onVBlank()
{
    // Between passes the strobe moves on its own: it is drawn again at every
    // tick from the pass shown (ours until the next pull), and only while
    // something sounds, so a quiet tuner repaints nothing.
    if ((showNewestSnapshot() && pictureChanged) ||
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
    shownPass = snapshot->pass;
    shownSnapshot = snapshot;
    pictureChanged = picture.draw (engine.getDisplaySwitches (*snapshot), *snapshot);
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
