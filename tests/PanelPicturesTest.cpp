// Each tab of the main window drawn into an image, as the player sees it. With
// CORVANE_PANEL_PICTURES=<folder> the pictures are kept there as tab-<n>.png, so
// that two builds can be compared pixel by pixel (a change that must keep the
// panels as they are: compare -metric AE old/tab-1.png new/tab-1.png null:).

#include "ui/UserAlerts.h"
#include "app/corvaneFirstClass.h"
#include "MessageLoop.h"

#include <gtest/gtest.h>

#include <set>

TEST (PanelPictures, EveryTabDrawsItsPanelAtTheTabSize)
{
    if (std::getenv ("JACK_DEFAULT_SERVER") == nullptr)
        GTEST_SKIP() << "needs the JACK dummy server that ./corvane.sh test starts";

    corvane::alerts::setHandler ([] (const corvane::alerts::Request&) { return 0; });
    auto window = std::make_unique<corvaneFirstClass>();
    auto* tabs = window->getTabs();
    const auto* keepIn = std::getenv ("CORVANE_PANEL_PICTURES");

    for (int tab = 1; tab < tabs->getNumTabs(); ++tab)
    {
        tabs->setCurrentTabIndex (tab);
        ASSERT_TRUE (corvane::test::drainMessages());
        const auto picture = tabs->createComponentSnapshot (tabs->getLocalBounds());

        EXPECT_EQ (picture.getBounds(), corvaneFirstClass::contentSizeForTab (tab, false)) << "tab " << tab;
        // A panel drawn: the background, the texts, the outlines and the widgets
        // give many colours; an empty or unpainted panel has one or two.
        std::set<juce::uint32> colours;
        for (int y = 0; y < picture.getHeight(); y += 2)
            for (int x = 0; x < picture.getWidth(); x += 2)
                colours.insert (picture.getPixelAt (x, y).getARGB());
        EXPECT_GT (colours.size(), 20u) << "tab " << tab;
        EXPECT_EQ (picture.getPixelAt (picture.getWidth() - 2, picture.getHeight() - 2), juce::Colour (0xff20072b)) << "tab " << tab;

        if (keepIn != nullptr)
        {
            const auto file = juce::File (keepIn).getChildFile ("tab-" + juce::String (tab) + ".png");
            file.getParentDirectory().createDirectory();
            file.deleteFile();
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
            juce::PNGImageFormat().writeImageToStream (picture, out);
        }
    }

    window.reset();
    corvane::alerts::setHandler ({});
}
