#pragma once

#include "analysis/CentsScale.h"
#include "analysis/FrequencyScale.h"

#include <string>

/**
    The main window's geometry and title: the tab sizes, the tab bar, the
    picture. The window, the panels and `corvane --print-layout` (which the
    scripts that drive the window read) take them from here.
*/
namespace corvane::layout
{

constexpr const char* programName = "Corvane";

/** The window's title: "Corvane v. 9.6.2". */
inline std::string windowTitle (const std::string& version)
{
    return std::string (programName) + " v. " + version;
}

constexpr int tabBarDepth = 27;

struct Size
{
    int width = 0, height = 0;
};

/** A tab: its name on the tab bar, the short name scripts use, and the size of
    its content in a landscape and a portrait display. */
struct Tab
{
    const char* name;
    const char* key;
    Size landscape, portrait;
};

constexpr Size tuneTab { TunerPictureSize::width, TunerPictureSize::height + tabBarDepth };
constexpr Size soundTab { 558, 295 }, soundTabPortrait { 300, 430 };
constexpr Size displayTab { 528, 325 }, displayTabPortrait { 346, 468 };
constexpr Size audioTab { 330, 400 };
constexpr Size helpTab { 300, 260 };
constexpr Size tuningTab { 410, 340 };

/** In tab bar order. */
constexpr Tab tabs[] = {
    { "Tune", "tune", tuneTab, tuneTab },
    { "Sound Control", "sound", soundTab, soundTabPortrait },
    { "Display Control", "display", displayTab, displayTabPortrait },
    { "Audio Control", "audio", audioTab, audioTab },
    { "Help", "help", helpTab, helpTab },
    { "Tuning", "tuning", tuningTab, tuningTab },
};
constexpr int numTabs = (int) (sizeof (tabs) / sizeof (tabs[0]));

/** Lines "name=value" for the shell: the title, the picture, the default
    shown range, the cents view's rows and scale, and each tab's size (tab_sound=558x295, tab_sound_portrait=300x430). */
inline std::string shellLines (const std::string& version)
{
    const auto size = [] (Size s) { return std::to_string (s.width) + "x" + std::to_string (s.height); };
    std::string out = "title=" + windowTitle (version) + "\n";
    out += "picture_width=" + std::to_string (TunerPictureSize::width) + "\n";
    out += "picture_height=" + std::to_string (TunerPictureSize::height) + "\n";
    out += "range_low_hz=" + std::to_string (ShownRange::defaultLowestHz) + "\n";
    out += "range_high_hz=" + std::to_string (ShownRange::defaultHighestHz) + "\n";
    out += "tab_bar_height=" + std::to_string (tabBarDepth) + "\n";
    // The cents view: string i's row begins at cents_header_height + i * cents_row_height;
    // within ± cents_fine_cents a reading stands cents_fine_px_per_cent per cent from cents_centre_x.
    out += "cents_header_height=" + std::to_string (CentsViewLayout::headerHeight) + "\n";
    out += "cents_row_height=" + std::to_string (CentsViewLayout::rowHeight) + "\n";
    out += "cents_centre_x=" + std::to_string ((int) CentsViewLayout::scaleCentreX) + "\n";
    out += "cents_fine_px_per_cent=" + std::to_string ((int) CentsScale::finePixelsPerCent) + "\n";
    out += "cents_fine_cents=" + std::to_string ((int) CentsScale::fineCents) + "\n";
    out += "cents_half_width=" + std::to_string ((int) CentsViewLayout::scale.halfWidth) + "\n"; // to ± 50 c
    for (const auto& tab : tabs)
    {
        out += std::string ("tab_") + tab.key + "=" + size (tab.landscape) + "\n";
        if (tab.portrait.width != tab.landscape.width || tab.portrait.height != tab.landscape.height)
            out += std::string ("tab_") + tab.key + "_portrait=" + size (tab.portrait) + "\n";
    }
    return out;
}

} // namespace corvane::layout
