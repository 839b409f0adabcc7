#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace corvane::ui
{

/** Whether the primary display's usable area is narrower than it is tall: the
    panels then take their tall layouts. */
inline bool mainDisplayIsPortrait()
{
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->userArea.getWidth() < display->userArea.getHeight();
    return false;
}

/** The plain "Regular" face the labels and widgets of every panel use. */
inline juce::Font regularFont (float height)
{
    juce::Font f (height, juce::Font::plain);
    f.setTypefaceStyle ("Regular");
    return f;
}

} // namespace corvane::ui
