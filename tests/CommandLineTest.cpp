// The command line's --print-layout: what the window scripts read must be what
// the window does.

#include "app/CommandLine.h"
#include "app/corvaneFirstClass.h"
#include "ui/Layout.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

TEST (CommandLine, PrintLayoutGivesTheWindowsOwnNumbers)
{
    const auto action = commandLine::parseCommandLine ({ "--print-layout" }, "9.6.2");
    ASSERT_EQ (action.kind, commandLine::CommandLineAction::Kind::printAndExit);
    EXPECT_EQ (action.exitCode, 0);
    EXPECT_TRUE (action.err.empty());

    std::map<std::string, std::string> values;
    std::istringstream lines (action.out);
    for (std::string line; std::getline (lines, line);)
    {
        const auto equals = line.find ('=');
        ASSERT_NE (equals, std::string::npos) << line;
        EXPECT_TRUE (values.emplace (line.substr (0, equals), line.substr (equals + 1)).second) << "twice: " << line;
    }

    EXPECT_EQ (values["title"], "Corvane v. 9.6.2");
    EXPECT_EQ (values["picture_width"], "770");
    EXPECT_EQ (values["picture_height"], std::to_string (corvane::TunerPictureSize::height));
    EXPECT_EQ (values["range_low_hz"], "69");
    EXPECT_EQ (values["range_high_hz"], "343");
    EXPECT_EQ (values["tab_bar_height"], "27");
    // The cents view as the scripts read it: rows of 30 px under a 20 px header,
    // 15 px per cent within 10 cents of column 360, 300 px to either end.
    EXPECT_EQ (values["cents_header_height"], "20");
    EXPECT_EQ (values["cents_row_height"], "30");
    EXPECT_EQ (values["cents_centre_x"], "360");
    EXPECT_EQ (values["cents_fine_px_per_cent"], "15");
    EXPECT_EQ (values["cents_fine_cents"], "10");
    EXPECT_EQ (values["cents_half_width"], "300");

    // Every tab's size as the window sizes itself for it.
    const auto size = [] (juce::Rectangle<int> r) { return std::to_string (r.getWidth()) + "x" + std::to_string (r.getHeight()); };
    const char* keys[] = { "tune", "sound", "display", "audio", "help", "tuning" };
    for (int tab = 0; tab < 6; ++tab)
    {
        const std::string key = std::string ("tab_") + keys[tab];
        EXPECT_EQ (values[key], size (corvaneFirstClass::contentSizeForTab (tab, false))) << key;
        const auto portrait = corvaneFirstClass::contentSizeForTab (tab, true);
        if (portrait != corvaneFirstClass::contentSizeForTab (tab, false))
            EXPECT_EQ (values[key + "_portrait"], size (portrait)) << key;
        else
            EXPECT_EQ (values.count (key + "_portrait"), 0u) << key;
    }
    EXPECT_EQ (values["tab_tune"], "770x227");
    EXPECT_EQ (values["tab_sound"], "558x295");

    // Only one option at a time, as --version.
    EXPECT_EQ (commandLine::parseCommandLine ({ "--print-layout", "--version" }, "9.6.2").exitCode, 2);
}
