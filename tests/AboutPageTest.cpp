// The Help tab: name, version, author, and the three links with their tooltips.

#include "panels/aboutPage.h"
#include "panels/MakerDetails.h"
#include "panels/UserGuide.h"
#include "TestFolders.h"

#include <gtest/gtest.h>

TEST (AboutPage, ShowsNameVersionAndTheThreeLinks)
{
    aboutPage page;
    EXPECT_EQ (page.getWidth(), 300);
    EXPECT_EQ (page.getHeight(), 260);

    // The label holds name and version in one text, split here; the ASSERT ends the test early if
    // the line count is off.
    const auto lines = juce::StringArray::fromLines (page.aboutLabel.getText());
    ASSERT_EQ (lines.size(), 2);
    EXPECT_EQ (lines[0], "Corvane");
    EXPECT_EQ (lines[1], "Ver. 9.6.2");
    EXPECT_EQ (page.aboutLabel.getBounds(), juce::Rectangle<int> (42, 0, 215, 64));
    EXPECT_EQ (page.aboutLabel.getJustificationType(), juce::Justification::centred);
    // The label's text ends in a line break, which the comparison has to include.
    EXPECT_EQ (page.authorLabel.getText(), juce::String (corvane::maker::authorName) + "\n");

    struct Link
    {
        // A reference, so the table looks at the page's own buttons; `page` must outlive it.
        juce::HyperlinkButton& button;
        juce::String text, target, tooltip;
        juce::Rectangle<int> bounds;
    };
    // Worked out at run time, so the test holds no fixed path.
    const juce::String guide = juce::URL (corvane::userGuideFile()).toString (false);
    // Rows are 24 high: the mail link starts where the home page link ends (115 + 24 = 139), and
    // the guide link at 65, just below the 64 high label.
    const Link links[] = {
        { page.homePageLink, corvane::maker::homePage, corvane::maker::homePage, corvane::maker::homePage, { 42, 115, 215, 24 } },
        { page.mailLink,
          corvane::maker::mailAddress,
          juce::String ("mailto:") + corvane::maker::mailAddress,
          juce::String ("mailto:") + corvane::maker::mailAddress,
          { 42, 139, 215, 24 } },
        { page.guideLink, "User's Guide", guide, guide, { 42, 65, 215, 24 } },
    };
    for (const auto& l : links)
    {
        EXPECT_EQ (l.button.getButtonText(), l.text);
        EXPECT_EQ (l.button.getURL().toString (false), l.target);
        EXPECT_EQ (l.button.getTooltip(), l.tooltip);
        EXPECT_EQ (l.button.getBounds(), l.bounds) << l.text;
        EXPECT_EQ (l.button.findColour (juce::HyperlinkButton::textColourId), juce::Colours::cornflowerblue);
    }
    // The loop only compares the button with `guide`; this checks that the expected value is
    // itself a file address.
    EXPECT_TRUE (guide.startsWith ("file://")) << guide;
    EXPECT_TRUE (juce::String (corvane::maker::homePage).contains ("example.org"));
}

// Only the guide files are created, not the two programs: the lookup is given a program's path and
// has to work from that alone.
TEST (AboutPage, FindsTheGuideInstalledOrBesideTheBuiltProgram)
{
    corvane::test::TempFolder root;
    const auto installedBinary = root / "prefix/bin/corvane";
    const auto installedGuide = root / "prefix/share/doc/corvane/user-guide.html";
    EXPECT_EQ (corvane::userGuideFile (installedBinary), installedGuide); // the place, even before it exists
    // Also makes the missing parent folders, so the same question is now asked with the guide in
    // place.
    installedGuide.create();
    EXPECT_EQ (corvane::userGuideFile (installedBinary), installedGuide);

    const auto builtBinary = root / "build/bin/corvane";
    const auto builtGuide = root / "build/bin/doc/user-guide.html";
    // Created before the lookup, as this layout is expected to be found by its existing file.
    builtGuide.create();
    EXPECT_EQ (corvane::userGuideFile (builtBinary), builtGuide);
}
