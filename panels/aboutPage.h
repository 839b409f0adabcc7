#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The "Help" tab: name and version, the author, and links to the home page,
    the user's guide (a file that ships with the program, so it opens offline)
    and the maker's mail address. No state; talks to no other part.
*/
class aboutPage : public juce::Component
{
public:
    aboutPage();
    ~aboutPage() override = default;

    void paint (juce::Graphics&) override;
    void resized() override {}

    juce::Label aboutLabel;
    juce::HyperlinkButton homePageLink;
    juce::Label authorLabel;
    juce::HyperlinkButton mailLink;
    juce::HyperlinkButton guideLink;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (aboutPage)
};
