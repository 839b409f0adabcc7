#pragma once

#include <juce_graphics/juce_graphics.h>

/** The colours every panel and window of the program shares. */
namespace corvane::colours
{
const juce::Colour panelBackground (0xff20072b);
const juce::Colour text = juce::Colours::cornflowerblue; // 0xff6495ed
const juce::Colour groupOutline = juce::Colours::blue;
const juce::Colour accent (0xff42a2c8);
const juce::Colour sliderBackground (0xff808080);
} // namespace corvane::colours
