#pragma once

// Reading the tuner picture as a player does: which colour class a reading is
// drawn in, and where a string's mark stands in the cents view.

#include "analysis/TunerPicture.h"

namespace corvane::test
{

/** The colour class a player sees: the in-tune green, or the orange to red of a string off tune. */
enum class ColourClass
{
    none,
    inTune,
    offTune
};

inline ColourClass classOf (juce::Colour c)
{
    const int r = c.getRed(), g = c.getGreen(), b = c.getBlue();
    if (b > 60)
        return ColourClass::none; // white ground, grey scale, pale bands
    if (g > r + 60)
        return ColourClass::inTune;
    if (r > g + 60)
        return ColourClass::offTune;
    return ColourClass::none;
}

/** Pixels of a colour class in a rectangle of the picture. */
inline int pixelsOfClass (const juce::Image& image, juce::Rectangle<int> area, ColourClass wanted)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += classOf (image.getPixelAt (x, y)) == wanted ? 1 : 0;
    return n;
}

/** String i's needle in the cents view: the mark's pixels in a picture row
    above the bar and the head, where only the needle is drawn. */
struct Needle
{
    float centre = -1; // its middle column, -1 when there is none
    int pixels = 0;
    ColourClass colour = ColourClass::none;
};

inline Needle needleIn (const juce::Image& image, int string)
{
    using L = TunerPicture::CentsLayout;
    const int y = L::rowTop (string) + L::rowHeight / 2 - 11;
    Needle n;
    float sum = 0;
    for (int x = (int) L::markX (-CentsScale::shownCents) - 4; x <= (int) L::markX (CentsScale::shownCents) + 4; ++x)
    {
        const auto c = classOf (image.getPixelAt (x, y));
        if (c == ColourClass::none)
            continue;
        sum += (float) x + 0.5f;
        ++n.pixels;
        n.colour = c;
    }
    n.centre = n.pixels > 0 ? sum / (float) n.pixels : -1.0f;
    return n;
}

/** With CORVANE_PICTURE_SHOTS=<folder> set, keeps a picture there as <name>.png,
    to be looked at; without it, does nothing. */
inline void keepPicture (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("CORVANE_PICTURE_SHOTS", {});
    if (folder.isEmpty())
        return;
    const auto file = juce::File (folder).getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

} // namespace corvane::test
