// The LV2 plug-in's inline display as a host's mixer strip draws it: the built
// bundle loaded through lilv, the picture asked for at several sizes, read pixel
// by pixel where a player looks (the note's name, the needles on the cents scale)
// and checked against the plug-in's own control outputs.

#include "AllocationCounter.h"
#include "analysis/Tuning.h"
#include "engine/SignalPath.h"
#include "lv2/InlineDisplayPicture.h"
#include "lv2/LilvHost.h"
#include "lv2/TunerInlineDisplay.h"
#include "lv2/TunerPorts.h"
#include "tools/test-support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace corvane;
using corvane::lv2::HostedInstance;
using corvane::lv2::InlineLayout;
using corvane::lv2::LilvHost;

namespace
{
constexpr double rate = 48000;

/** Sizes as hosts ask: a narrow strip, wider ones, one taller than the picture
    needs, one beyond the largest picture drawn (which a host centres). */
struct Size
{
    uint32_t width, maxHeight;
};
constexpr Size sizes[] = { { 48, 40 }, { 100, 100 }, { 160, 60 }, { 300, 150 }, { 512, 512 }, { 1000, 180 } };

/** What render() returned, copied, with the colour classes a player tells apart. */
struct Picture
{
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;

    uint32_t at (int x, int y) const { return pixels[(size_t) y * (size_t) width + (size_t) x]; }

    /** A reading's colour: the in-tune green, or orange shading to red. */
    static bool isReading (uint32_t c) { return isInTune (c) || isOffTune (c); }
    static bool isInTune (uint32_t c) { return c == lv2::inlineColours::inTune; }
    static bool isOffTune (uint32_t c)
    {
        const uint32_t r = (c >> 16) & 0xff, g = (c >> 8) & 0xff, b = c & 0xff;
        return r >= 0xf0 && g <= 0x82 && b == 0;
    }

    /** The columns in [left, right] holding a reading's colour on row y. */
    std::vector<int> readingColumns (int y, int left, int right) const
    {
        std::vector<int> columns;
        for (int x = left; x <= right; ++x)
            if (isReading (at (x, y)))
                columns.push_back (x);
        return columns;
    }

    int readingPixels (int left, int top, int right, int bottom) const
    {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x <= right; ++x)
                n += isReading (at (x, y)) ? 1 : 0;
        return n;
    }
};

/** Where a reading of `cents` belongs, worked out from the scale's ends as a
    player reads the picture: within ±10 cents half of each side, evenly; ±50 at the ends. */
double expectedX (const InlineLayout& layout, double cents)
{
    const double half = (layout.scaleRight - layout.scaleLeft) / 2.0, centre = (layout.scaleLeft + layout.scaleRight) / 2;
    const double size = std::min (std::fabs (cents), 50.0);
    const double fraction = size <= 10 ? size / 20 : 0.5 + (size - 10) / 80;
    return centre + std::copysign (fraction * half, cents);
}

class Lv2InlineDisplay : public ::testing::Test
{
protected:
    LilvHost host { CORVANE_LV2_BUNDLE, lv2::pluginUri };

    static void feed (HostedInstance& p, const std::vector<float>& signal)
    {
        std::vector<float> out (512);
        for (size_t pos = 0; pos < signal.size(); pos += out.size())
        {
            const auto n = (uint32_t) std::min (out.size(), signal.size() - pos);
            p.run (signal.data() + pos, out.data(), n);
        }
    }

    /** With CORVANE_INLINE_PICTURES=<folder>, each picture is kept there as
        <test>-<width>x<height>.ppm, to look at. */
    static void keep (const Picture& picture)
    {
        const char* folder = std::getenv ("CORVANE_INLINE_PICTURES");
        if (folder == nullptr)
            return;
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string name = std::string (folder) + "/" + test->name() + "-" + std::to_string (picture.width) + "x" +
            std::to_string (picture.height) + ".ppm";
        std::ofstream file (name, std::ios::binary);
        file << "P6\n" << picture.width << " " << picture.height << "\n255\n";
        for (const auto c : picture.pixels)
            file << (char) ((c >> 16) & 0xff) << (char) ((c >> 8) & 0xff) << (char) (c & 0xff);
    }

    /** The picture at `size`, with the allocations render() made. */
    static Picture render (HostedInstance& p, Size size, long& allocations)
    {
        const auto* display =
            static_cast<const LV2_Inline_Display_Interface*> (lilv_instance_get_extension_data (p.get(), LV2_INLINEDISPLAY__interface));
        if (display == nullptr)
            throw std::runtime_error ("the plug-in offers no inline display");
        LV2_Inline_Display_Image_Surface* surface = nullptr;
        allocations +=
            test::countAllocations ([&] { surface = display->render (lilv_instance_get_handle (p.get()), size.width, size.maxHeight); });
        Picture picture;
        picture.width = surface->width;
        picture.height = surface->height;
        for (int y = 0; y < surface->height; ++y)
        {
            const auto* row = reinterpret_cast<const uint32_t*> (surface->data + (size_t) y * (size_t) surface->stride);
            picture.pixels.insert (picture.pixels.end(), row, row + surface->width);
        }
        keep (picture);
        return picture;
    }

    /** The picture at `size`, checked as a host takes it: drawn without an
        allocation, as wide as asked (up to the largest drawn) and half as high,
        within the height offered. */
    static Picture renderAsHostsAsk (HostedInstance& p, Size size)
    {
        long allocations = 0;
        auto picture = render (p, size, allocations);
        EXPECT_EQ (allocations, 0);
        const int width = (int) std::min<uint32_t> (size.width, lv2::TunerInlineDisplay::largestWidth);
        EXPECT_EQ (picture.width, width);
        EXPECT_EQ (picture.height, std::min<int> ((int) size.maxHeight, width / 2));
        return picture;
    }
};

TEST_F (Lv2InlineDisplay, OneNoteShowsItsNameAndANeedleAtItsCents)
{
    // A2 8 cents sharp, then G3 3 cents flat, then B3 1 cent flat (in tune): the
    // needle stands where the note output's cents put it, on the side it is off,
    // in the reading's colour, below the note's name.
    struct Case
    {
        MidiNote note;
        double cents;
        bool inTune;
    };
    for (const auto c : { Case { 45, 8.0, false }, Case { 55, -3.0, false }, Case { 59, -1.0, true } })
    {
        SCOPED_TRACE ("note " + std::to_string (c.note) + ", " + std::to_string (c.cents) + " c");
        HostedInstance tuner (host, rate);
        feed (tuner, test::sine ((double) noteFrequency (c.note, 440) * std::pow (2.0, c.cents / 1200), rate, 3.0, 0.3));
        ASSERT_EQ (tuner.control ("note_number"), (float) c.note) << "read as one note";
        const double cents = tuner.control ("note_cents");
        ASSERT_NEAR (cents, c.cents, 0.3);

        for (const auto size : sizes)
        {
            SCOPED_TRACE (std::to_string (size.width) + " x " + std::to_string (size.maxHeight));
            const auto picture = renderAsHostsAsk (tuner, size);
            const InlineLayout layout (picture.width, picture.height, false);

            // The needle, across the scale's middle row.
            const int y = (layout.noteScaleTop() + layout.noteScaleBottom()) / 2;
            const auto needle = picture.readingColumns (y, 0, picture.width - 1);
            ASSERT_FALSE (needle.empty()) << "no needle";
            const double x = (needle.front() + needle.back()) / 2.0;
            EXPECT_NEAR (x, expectedX (layout, cents), 1.0);
            EXPECT_EQ (x > layout.centreX(), cents > 0) << "the needle stands on the side the note is off";
            EXPECT_EQ (needle.back() - needle.front() + 1, std::max (1, (layout.scaleRight - layout.scaleLeft) / 80)) << "one needle";
            const auto colour = picture.at (needle.front(), y);
            EXPECT_EQ (Picture::isInTune (colour), c.inTune) << std::hex << colour;

            // The name above it, centred, in the same colour.
            int left = picture.width, right = -1, named = 0;
            for (int ny = layout.noteNameTop(); ny < layout.noteNameBottom(); ++ny)
                for (int nx = 0; nx < picture.width; ++nx)
                    if (picture.at (nx, ny) == colour)
                    {
                        left = std::min (left, nx);
                        right = std::max (right, nx);
                        ++named;
                    }
            EXPECT_GT (named, 10) << "the note's name is drawn";
            EXPECT_NEAR (left, picture.width - 1 - right, 2.0) << "and centred";
        }
    }
}

TEST_F (Lv2InlineDisplay, AStrumShowsARowPerStringWithItsNeedle)
{
    // Four strings of standard tuning, each a little sharp, A2 and B3 silent: a
    // needle in each sounding string's row at its cents output, none in the
    // silent rows, green only within the in-tune tolerance.
    const int sounding[] = { 0, 2, 3, 5 };
    std::vector<float> strum (48000 * 3, 0.0f);
    for (int s : sounding)
        test::mixInto (strum, test::sine ((double) Tuning {}.targetHz (s) + 0.2, rate, 3.0, 0.1));
    HostedInstance tuner (host, rate);
    feed (tuner, strum);
    ASSERT_EQ (tuner.control ("note_number"), lv2::noNoteNumber) << "a strum, not one note";

    for (const auto size : sizes)
    {
        SCOPED_TRACE (std::to_string (size.width) + " x " + std::to_string (size.maxHeight));
        const auto picture = renderAsHostsAsk (tuner, size);
        const InlineLayout layout (picture.width, picture.height, true);
        for (int s = 0; s < numStrings; ++s)
        {
            SCOPED_TRACE (stringNames[s]);
            const std::string name = stringNames[s];
            const auto symbol = std::string (1, (char) std::tolower (name[0])) + name.substr (1);
            const bool sounds = tuner.control ((symbol + "_sounding").c_str()) == 1.0f;
            ASSERT_EQ (sounds, std::count (std::begin (sounding), std::end (sounding), s) == 1);
            const int top = layout.rowTop (s), bottom = layout.rowBottom (s);
            if (! sounds)
            {
                EXPECT_EQ (picture.readingPixels (layout.scaleLeft, top, layout.scaleRight, bottom), 0)
                    << "a silent string shows no needle";
                continue;
            }
            const double cents = tuner.control ((symbol + "_cents").c_str());
            const auto needle = picture.readingColumns (top + (bottom - top) / 2, layout.scaleLeft, layout.scaleRight);
            ASSERT_FALSE (needle.empty()) << "no needle";
            EXPECT_NEAR ((needle.front() + needle.back()) / 2.0, expectedX (layout, cents), 1.0);
            EXPECT_GT ((needle.front() + needle.back()) / 2.0, layout.centreX()) << "sharp: right of the mark";
            EXPECT_EQ (Picture::isInTune (picture.at (needle.front(), top + (bottom - top) / 2)), std::fabs (cents) <= 2.0) << cents;
        }
        if (layout.labelWidth > 0)
        {
            // The names, where they fit: coloured for a sounding string, grey for a silent one.
            EXPECT_GT (picture.readingPixels (0, layout.rowTop (0), layout.labelWidth - 1, layout.rowBottom (0)), 0);
            EXPECT_EQ (picture.readingPixels (0, layout.rowTop (1), layout.labelWidth - 1, layout.rowBottom (1)), 0);
        }
    }
}

TEST_F (Lv2InlineDisplay, SilenceAndBypassShowNoReading)
{
    HostedInstance tuner (host, rate);
    feed (tuner, std::vector<float> (48000 * 2, 0.0f));
    long allocations = 0;
    for (const auto size : sizes)
    {
        const auto picture = render (tuner, size, allocations);
        EXPECT_EQ (picture.readingPixels (0, 0, picture.width - 1, picture.height), 0);
        // The six rows' target marks stand in the middle of the scale.
        const InlineLayout layout (picture.width, picture.height, true);
        for (int s = 0; s < numStrings; ++s)
            EXPECT_EQ (picture.at (layout.centreX(), layout.rowTop (s)), lv2::inlineColours::centre) << stringNames[s];
    }

    // A tone while the host bypasses the plug-in is not read, so not drawn.
    tuner.control ("enabled") = 0;
    feed (tuner, test::sine (110.3, rate, 3.0, 0.3));
    const auto picture = render (tuner, { 160, 80 }, allocations);
    EXPECT_EQ (picture.readingPixels (0, 0, picture.width - 1, picture.height), 0);
    EXPECT_EQ (allocations, 0);
}

TEST_F (Lv2InlineDisplay, RedrawIsAskedWhenThePictureChangesOnly)
{
    HostedInstance tuner (host, rate);
    feed (tuner, std::vector<float> (48000 * 2, 0.0f));
    host.drawRequests = 0;
    feed (tuner, std::vector<float> (48000 * 2, 0.0f));
    EXPECT_EQ (host.drawRequests, 0) << "silence goes on: nothing to draw again";

    feed (tuner, test::sine (110.3, rate, 2.0, 0.3));
    EXPECT_GT (host.drawRequests, 0) << "a note came";
    // One request per published reading at most (25 a second between the
    // passes, and the passes, three a second), never one per block.
    EXPECT_LE (host.drawRequests, (int) (2.0 * (SignalPath::readingsPerSecond + 4)));
}

} // namespace
