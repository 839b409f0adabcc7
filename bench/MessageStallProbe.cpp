// The message thread's longest stall while the tuner analyses: the real main
// window with its engine on the JACK server the script starts (a tone played
// into its input), every tab visited in turn and Auto Calibrate run twice.
// While a settings tab shows, the probe works it as a user does: on the Sound
// Control tab it drags the level sliders and the recording gain (one step of a
// drag per turn of the loop, about 50 a second, each a stored change), on the
// Display Control tab it flips the picture's switches (several a second).
//
// A probe thread posts a message and waits for the message thread to run it,
// once a millisecond: the time from posting to running is how long the message
// thread was busy with something else (a pass it waited for, a settings save, a
// repaint). Prints the longest such stall, and the longest outside the first
// second and the 250 ms after a tab change or Auto Calibrate's start (the
// first paint of the window, a panel or the progress window is the shell's own
// work, not a wait for the analysis), with how many of those exceed the goal,
// and then each of those with the tab shown at the time, to tell where they
// come from, and a table per tab (its longest stall and how many exceed the
// goal, both away from start-up and tab changes).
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

#include <algorithm>
#include <array>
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
    /** The tab shown from now on (message thread); the probe's thread files each stall under it. */
    void tabShown (int index) { currentTab.store (juce::jlimit (0, maxTabs - 1, index)); }

    static constexpr int maxTabs = 8;
    /** One tab's figures, away from start-up and tab changes. */
    struct TabFigures
    {
        long probes = 0;
        double longestMs = 0.0;
        long overGoal = 0;
    };
    TabFigures figuresOf (int tab) const
    {
        const std::lock_guard<std::mutex> guard (stallsLock);
        return perTab[(size_t) tab];
    }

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
                const std::lock_guard<std::mutex> guard (stallsLock); // the probe's own thread and the final report
                auto& tab = perTab[(size_t) currentTab.load()];
                ++tab.probes;
                tab.longestMs = std::max (tab.longestMs, waited);
                if (waited > goalMs)
                {
                    ++quietOverGoal;
                    ++tab.overGoal;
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
    std::atomic<int> currentTab { 0 };
    std::array<TabFigures, maxTabs> perTab {};
    std::atomic<long> count { 0 }, overGoal { 0 }, quietOverGoal { 0 };
    mutable std::mutex stallsLock;
    std::vector<Stall> stalls;
    std::thread thread;
};
/** The component with that ID anywhere under `parent`, or nullptr. */
template <typename Widget>
Widget* findWidget (juce::Component& parent, const juce::String& id)
{
    for (auto* child : parent.getChildren())
    {
        if (child->getComponentID() == id)
            if (auto* widget = dynamic_cast<Widget*> (child))
                return widget;
        if (auto* found = findWidget<Widget> (*child, id))
            return found;
    }
    return nullptr;
}

/** Works the settings tabs as a user does, one small step per call (message thread). */
class SettingsUser
{
public:
    SettingsUser (juce::Component& soundTab, juce::Component& displayTab)
    {
        for (const char* id : { "stringSlider", "inputSlider", "outputSlider", "recordingLevelSlider" })
            if (auto* slider = findWidget<juce::Slider> (soundTab, id))
                sliders.push_back (slider);
        for (const char* id : { "showSpectrumToggleButton", "showFFTToggleButton", "thresholdToggleButton", "showIndicatorsToggleButton",
                                "showFFTMaxIndictrToggleButton", "stringsOffTuneValuesToggleButton" })
            if (auto* toggle = findWidget<juce::ToggleButton> (displayTab, id))
                switches.push_back (toggle);
    }

    bool foundEverything() const { return sliders.size() == 4 && switches.size() == 6; }

    /** One step of a drag: each slider in turn goes up and down its range in
        stepsPerDrag steps, every step told to the panel as a drag tells it. */
    void dragStep()
    {
        auto& slider = *sliders[(size_t) (step / (2 * stepsPerDrag)) % sliders.size()];
        const int phase = step % (2 * stepsPerDrag);
        const double x = phase < stepsPerDrag ? phase / (double) stepsPerDrag : 2.0 - phase / (double) stepsPerDrag;
        // Along the slider's own (skewed) travel, as the mouse moves it.
        const auto started = Clock::now();
        slider.setValue (slider.proportionOfLengthToValue (0.2 + 0.6 * x), juce::sendNotificationSync);
        drags.add (millisecondsSince (started));
        ++step;
    }

    /** Flips the next of the picture's switches (each twice in a row, so every one comes back). */
    void flipSwitch()
    {
        auto& toggle = *switches[(size_t) (flips / 2) % switches.size()];
        const auto started = Clock::now();
        toggle.setToggleState (! toggle.getToggleState(), juce::sendNotificationSync);
        switchFlips.add (millisecondsSince (started));
        ++flips;
    }

    /** How long the message thread spent in each kind of change (the panel's
        and the engine's own work, the save included): the part of a stall the
        user's action itself costs, whatever else the machine runs. */
    struct ActionTimes
    {
        long count = 0;
        double totalMs = 0.0, longestMs = 0.0;
        void add (double ms)
        {
            ++count;
            totalMs += ms;
            longestMs = std::max (longestMs, ms);
        }
        void print (const char* what) const
        {
            std::printf ("%s: %ld, %.3f ms each on average, longest %.2f ms\n", what, count, count > 0 ? totalMs / (double) count : 0.0,
                         longestMs);
        }
    };
    ActionTimes drags, switchFlips;

private:
    static constexpr int stepsPerDrag = 40;
    std::vector<juce::Slider*> sliders;
    std::vector<juce::ToggleButton*> switches;
    int step = 0, flips = 0;
};

/** The tabs the probe works, by their index in the main window (ui/Layout.h's order). */
constexpr int soundControlTab = 1, displayControlTab = 2;
/** How often a switch is flipped while the Display Control tab shows. */
constexpr auto switchInterval = std::chrono::milliseconds (150);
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

        SettingsUser user (*tabs->getTabContentComponent (soundControlTab), *tabs->getTabContentComponent (displayControlTab));
        if (! user.foundEverything())
        {
            std::fprintf (stderr, "the probe did not find the settings tabs' sliders and switches\n");
            return 1;
        }

        StallProbe probe;
        const auto start = Clock::now();
        auto nextSwitchAt = start;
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
                probe.tabShown (nextTab);
                tabs->setCurrentTabIndex (nextTab);
                tabsShown.emplace_back (millisecondsSince (start) / 1000.0, tabs->getTabNames()[nextTab]);
                nextTab = (nextTab + 1) % tabs->getNumTabs();
                nextTabAt = Clock::now() + std::chrono::seconds (2);
            }
            const int shown = tabs->getCurrentTabIndex();
            if (shown == soundControlTab)
                user.dragStep();
            else if (shown == displayControlTab && Clock::now() >= nextSwitchAt)
            {
                user.flipSwitch();
                nextSwitchAt = Clock::now() + switchInterval;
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
        std::printf ("%-16s %8s %12s %10s\n", "tab", "probes", "longest ms", "over 5 ms");
        for (int t = 0; t < tabs->getNumTabs() && t < StallProbe::maxTabs; ++t)
        {
            const auto figures = probe.figuresOf (t);
            std::printf ("%-16s %8ld %12.2f %10ld\n", tabs->getTabNames()[t].toRawUTF8(), figures.probes, figures.longestMs,
                         figures.overGoal);
        }
        user.drags.print ("slider steps dragged (Sound Control)");
        user.switchFlips.print ("switches flipped (Display Control)");
    }
    corvane::alerts::setHandler ({});
    return passesAtEnd > passesAtStart ? 0 : 1;
}
