#pragma once

/** How often the windows may repaint.

    On Linux the framework repaints each window from a timer that runs at the
    display's refresh rate for as long as the window exists (100 Hz where the
    display names no rate, as under Xvfb; 60 Hz or more on a desktop), and each
    tick wakes the timer thread and the message thread even when nothing is to
    be painted. The tuner's picture changes at most as often as the engine
    publishes readings (25 times a second), so a lower rate costs the player
    nothing and saves most of the program's idle CPU time. The Tune tab takes
    its snapshots on this tick too. */
namespace repaintRate
{
/** The most repaints per second a window needs: smooth enough for a dragged
    slider and the strobe, and above the readings' rate. */
constexpr double maximumHz = 30.0;

/** Caps the refresh rate the framework reads for every display at `hz`. Call it
    before a window is created (a window reads the rate when it is made and when
    it moves or changes size). Does nothing on a platform whose windows do not
    repaint on such a timer. */
void capDisplayRefreshRates (double hz = maximumHz);
} // namespace repaintRate
