// How often a window of the program repaints under a real X server. The
// framework repaints each window on a timer at its display's refresh rate;
// Xvfb names no rate, so a window there ticks at the framework's 100 Hz. A
// window made after the cap must tick at most repaintRate::maximumHz times a
// second.

#include "app/RepaintRate.h"
#include "MessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using corvane::test::pumpUntil;

namespace
{
/** Intervals measured per window: enough for a median that one late tick does not move. */
constexpr size_t intervalsMeasured = 24;

/** The display list as it was, put back when the test ends (the cap changes it in place). */
struct DisplayRatesRestorer
{
    DisplayRatesRestorer()
    {
        for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
            rates.push_back (display.verticalFrequencyHz);
    }
    ~DisplayRatesRestorer()
    {
        auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
        for (size_t i = 0; i < rates.size() && i < (size_t) displays.displays.size(); ++i)
            displays.displays.getReference ((int) i).verticalFrequencyHz = rates[i];
    }
    std::vector<std::optional<double>> rates;
};

/** A window on the display, counting the repaint timer's ticks. */
struct TickingWindow
{
    TickingWindow()
    {
        window.setBounds (100, 100, 200, 100);
        window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        window.setVisible (true);
    }

    /** The intervals between ticks in milliseconds, sorted; empty if the window did not tick. */
    std::vector<double> sortedIntervals()
    {
        std::vector<double> ticks;
        juce::VBlankAttachment attachment (&window, [&] { ticks.push_back (juce::Time::getMillisecondCounterHiRes()); });
        if (! pumpUntil ([&] { return ticks.size() > intervalsMeasured; }, 10000))
            return {};
        std::vector<double> intervals;
        for (size_t i = 1; i < ticks.size(); ++i)
            intervals.push_back (ticks[i] - ticks[i - 1]);
        std::sort (intervals.begin(), intervals.end());
        return intervals;
    }

    juce::Component window;
};
} // namespace

TEST (RepaintRate, AWindowMadeAfterTheCapRepaintsAtMostThirtyTimesASecond)
{
    const DisplayRatesRestorer restorer;
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    if (display->verticalFrequencyHz.value_or (100.0) <= repaintRate::maximumHz)
        GTEST_SKIP() << "the display's own rate is no higher than the cap";

    // Before the cap: the display's rate. A timer can be late, never early by a
    // whole period, so at least one interval is well below the capped period.
    const double cappedPeriodMs = 1000.0 / repaintRate::maximumHz;
    {
        TickingWindow before;
        const auto intervals = before.sortedIntervals();
        ASSERT_FALSE (intervals.empty()) << "a window made before the cap did not tick";
        EXPECT_LT (intervals.front(), cappedPeriodMs * 0.6) << "the display's own rate is not above the cap; nothing to compare";
    }

    repaintRate::capDisplayRefreshRates();
    TickingWindow after;
    const auto intervals = after.sortedIntervals();
    ASSERT_FALSE (intervals.empty()) << "a window made after the cap did not tick";
    // Late ticks only lengthen intervals; the median of a window ticking at the
    // display's rate would be a third of this.
    EXPECT_GE (intervals[intervals.size() / 2], cappedPeriodMs * 0.85) << "median interval between repaint ticks";
}
