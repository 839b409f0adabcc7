/*
 * Builds the Help tab completely in its constructor; later calls only paint the background. Two
 * helpers give the labels and the links their common look, the maker's details supply most texts
 * and targets, and userGuideFile supplies the guide's path.
 */
#include "aboutPage.h"

#include "MakerDetails.h"
#include "UserGuide.h"
#include "ui/DisplayShape.h"
#include "ui/Layout.h"
#include "ui/PanelColours.h"

namespace
{
void styleLabel (juce::Label& label, juce::Colour editorText)
{
    label.setFont (corvane::ui::regularFont (16.0f));
    label.setJustificationType (juce::Justification::centred);
    // Neither a single nor a double click opens an editor, so the editor colours below matter only
    // if a label is made editable.
    label.setEditable (false, false, false);
    label.setColour (juce::Label::textColourId, corvane::colours::text);
    label.setColour (juce::TextEditor::textColourId, editorText);
    label.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
}

void setLink (juce::HyperlinkButton& link, const juce::String& text, const juce::URL& target, const juce::String& tooltip)
{
    link.setButtonText (text);
    link.setURL (target);
    link.setTooltip (tooltip);
    link.setColour (juce::HyperlinkButton::textColourId, corvane::colours::text);
}
} // namespace

aboutPage::aboutPage()
{
    aboutLabel.setComponentID ("aboutLabel");
    styleLabel (aboutLabel, juce::Colours::black);
    aboutLabel.setBounds (42, 0, 215, 64);
    addAndMakeVisible (aboutLabel);

    setLink (homePageLink, corvane::maker::homePage, juce::URL (corvane::maker::homePage), corvane::maker::homePage);
    homePageLink.setBounds (42, 115, 215, 24);
    addAndMakeVisible (homePageLink);

    authorLabel.setComponentID ("authorLabel");
    styleLabel (authorLabel, corvane::colours::text);
    authorLabel.setText (juce::String (corvane::maker::authorName) + "\n", juce::dontSendNotification);
    authorLabel.setBounds (42, 92, 215, 24);
    addAndMakeVisible (authorLabel);

    // The button shows the bare address, while its target and tooltip carry the mailto: form that
    // opens the mail program.
    const juce::String mailTo = juce::String ("mailto:") + corvane::maker::mailAddress;
    setLink (mailLink, corvane::maker::mailAddress, juce::URL (mailTo), mailTo);
    mailLink.setBounds (42, 139, 215, 24);
    addAndMakeVisible (mailLink);

    const juce::URL guide (corvane::userGuideFile()); // file:// URL: works offline
    // The path is looked up once, when the tab is made. The false leaves URL parameters out of the
    // tooltip.
    setLink (guideLink, "User's Guide", guide, guide.toString (false));
    guideLink.setBounds (42, 65, 215, 24);
    addAndMakeVisible (guideLink);

    aboutLabel.setText (juce::String ("Corvane") + "\nVer. " + JUCE_APPLICATION_VERSION_STRING, juce::dontSendNotification);
    // The children have fixed bounds and resized does nothing, so another size would not rearrange
    // them.
    setSize (corvane::layout::helpTab.width, corvane::layout::helpTab.height);
}

void aboutPage::paint (juce::Graphics& g)
{
    g.fillAll (corvane::colours::panelBackground);
}
