// The message thread's longest stall while the tuner analyses: the real main
// window with its engine on the JACK server the script starts (a tone played
// into its input), every tab visited in turn and Auto Calibrate run twice.
//
// A probe thread posts a message and waits for the message thread to run it,
// once a millisecond: the time from posting to running is how long the message
// thread was busy with something else (a pass it waited for, a settings save, a
// repaint). Prints the longest such stall, and the longest outside the first
// second and the 250 ms after a tab change or Auto Calibrate's start (the
// first paint of the window, a panel or the progress window is the shell's own
// work, not a wait for the analysis), with how many of those exceed the goal,
// and then each of those with the tab shown at the time, to tell where they
// come from.
//
//   corvane-stall-probe [SECONDS [TAB]]     (default 60; run by bench/message-stall.sh)
//
// With TAB (an index: 0 is the Tune tab), that tab stays shown the whole time
// instead of every tab in turn, to tell one tab's paints from another's.

#include "app/GlobalEngine.h"
#include "app/Globals.h"
#include "app/corvaneFirstClass.h"
#include "engine/TunerEngine.h"
#include "ui/UserAlerts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

double millisecondsSince (Clock::time_point t)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - t).count();
}

/** Posts a marker message once a millisecond and keeps the longest wait for it. */
class StallProbe
{
public:
    StallProbe()
        : thread ([this] { run(); })
    {}
    ~StallProbe()
    {
        stop = true;
        thread.join();
    }

    /** Called on the message thread when the shell shows something new: a tab, the progress window. */
    void shellPaintsNew() { lastTabChange.store (Clock::now().time_since_epoch().count()); }

    double longest() const { return longestMs.load(); }
    double longestAtSeconds() const { return longestAtS.load(); }
    double longestAwayFromTabChanges() const { return longestQuietMs.load(); }
    long samples() const { return count.load(); }
    /** Stalls longer than the goal of 5 ms. */
    long stallsOverGoal() const { return overGoal.load(); }
    /** The same, outside start-up and the first paint of a tab. */
    long quietStallsOverGoal() const { return quietOverGoal.load(); }
    static constexpr double goalMs = 5.0;

    struct Stall
    {
        double atSeconds, milliseconds;
    };
    /** The stalls over the goal outside start-up and the first paints. */
    std::vector<Stall> quietStalls() const
    {
        const std::lock_guard<std::mutex> guard (stallsLock);
        return stalls;
    }

private:
    void run()
    {
        while (! stop)
        {
            auto handled = std::make_shared<std::atomic<bool>> (false);
            const auto posted = Clock::now();
            juce::MessageManager::callAsync ([handled] { handled->store (true); });
            while (! handled->load() && ! stop)
                std::this_thread::sleep_for (std::chrono::microseconds (100));
            if (stop)
                break;

            const double waited = millisecondsSince (posted);
            if (waited > longestMs.load())
            {
                longestMs.store (waited);
                longestAtS.store (std::chrono::duration<double> (posted - started).count());
            }
            const auto sinceTab =
                std::chrono::duration<double, std::milli> (posted - Clock::time_point (Clock::duration (lastTabChange.load()))).count();
            const bool settled = posted - started > std::chrono::seconds (1);
            if (settled && sinceTab > 250.0)
            {
                longestQuietMs.store (std::max (longestQuietMs.load(), waited));
                if (waited > goalMs)
                {
                    ++quietOverGoal;
                    const std::lock_guard<std::mutex> guard (stallsLock); // the probe's own thread and the final report
                    stalls.push_back ({ std::chrono::duration<double> (posted - started).count(), waited });
                }
            }
            if (waited > goalMs)
                ++overGoal;
            ++count;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    std::atomic<bool> stop { false };
    const Clock::time_point started = Clock::now();
    std::atomic<double> longestMs { 0.0 }, longestQuietMs { 0.0 }, longestAtS { 0.0 };
    std::atomic<Clock::rep> lastTabChange { 0 };
    std::atomic<long> count { 0 }, overGoal { 0 }, quietOverGoal { 0 };
    mutable std::mutex stallsLock;
    std::vector<Stall> stalls;
    std::thread thread;
};
} // namespace

int main (int argc, char* argv[])
{
    const double seconds = argc > 1 ? std::atof (argv[1]) : 60.0;
    const int onlyTab = argc > 2 ? std::atoi (argv[2]) : -1;
    // Treated as a standalone app, as the program is: JUCE then sets up Xlib for
    // threads and installs its X error handlers (a window-manager-less Xvfb
    // sends harmless BadAtom errors that would end the process otherwise).
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    const juce::ScopedJuceInitialiser_GUI gui;
    corvane::alerts::setHandler ([] (const corvane::alerts::Request&) { return 0; });

    int passesAtStart = 0, passesAtEnd = 0;
    {
        auto window = std::make_unique<corvaneFirstClass>();
        auto* tabs = window->getTabs();
        if (globalEngine == nullptr || tabs == nullptr)
        {
            std::fprintf (stderr, "the main window did not start its engine\n");
            return 1;
        }
        passesAtStart = globalEngine->getPassCount();

        StallProbe probe;
        const auto start = Clock::now();
        std::vector<std::pair<double, juce::String>> tabsShown; // from when, which
        int nextTab = 0;
        auto nextTabAt = start;
        bool calibratedEarly = false, calibratedLate = false;
        while (millisecondsSince (start) < seconds * 1000.0)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
            const double elapsedS = millisecondsSince (start) / 1000.0;
            if (Clock::now() >= nextTabAt && (onlyTab < 0 || tabsShown.empty()))
            {
                if (onlyTab >= 0)
                    nextTab = onlyTab;
                probe.shellPaintsNew();
                tabs->setCurrentTabIndex (nextTab);
                tabsShown.emplace_back (millisecondsSince (start) / 1000.0, tabs->getTabNames()[nextTab]);
                nextTab = (nextTab + 1) % tabs->getNumTabs();
                nextTabAt = Clock::now() + std::chrono::seconds (2);
            }
            // Auto Calibrate: its measurement ends by storing the thresholds.
            if ((! calibratedEarly && elapsedS > 0.2 * seconds) || (! calibratedLate && elapsedS > 0.6 * seconds))
            {
                (elapsedS > 0.6 * seconds ? calibratedLate : calibratedEarly) = true;
                probe.shellPaintsNew(); // the progress window opens
                globalEngine->startBackgroundMeasurement();
            }
        }
        passesAtEnd = globalEngine->getPassCount();
        for (const auto& stall : probe.quietStalls())
        {
            juce::String tab = "?";
            for (const auto& [from, name] : tabsShown)
                if (from <= stall.atSeconds)
                    tab = name;
            std::printf ("  stall %.2f ms at %.2f s, on the %s tab\n", stall.milliseconds, stall.atSeconds, tab.toRawUTF8());
        }
        std::printf (
            "longest message-thread stall: %.2f ms at %.1f s (%.2f ms away from start-up, tab changes and the progress window, %ld of them "
            "over the goal) over %.0f s, %ld probes, %ld over %.0f ms, %d analysis passes; Auto Calibrate at %.0f s and %.0f s\n",
            probe.longest(), probe.longestAtSeconds(), probe.longestAwayFromTabChanges(), probe.quietStallsOverGoal(), seconds,
            probe.samples(), probe.stallsOverGoal(), StallProbe::goalMs, passesAtEnd - passesAtStart, 0.2 * seconds, 0.6 * seconds);
    }
    corvane::alerts::setHandler ({});
    return passesAtEnd > passesAtStart ? 0 : 1;
}
