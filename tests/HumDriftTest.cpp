// Mains hum a little off its nominal frequency (as it drifts every day) and on
// it, with harmonics up to the 7th, switched on over a quiet noise floor with the
// matching notch on, at every supported rate: no hum line passes for a string
// beyond the pass in which it appears and the next. A line the notch leaves
// (240 Hz on B3 for 60 Hz mains) rises like a pluck but holds its level; what the
// notch leaves of a drifting 150 Hz sits off the line, on the notch's flank.

#include "AnalysisHarness.h"
#include "engine/SampleRates.h"
#include "tools/test-support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

using namespace corvane;

namespace
{
/** Harmonics 1 .. 7 at 1/k of the fundamental (peak in dBFS), from `delay` on. */
std::vector<float> hum (double mainsHz, double rate, double seconds, double fundamentalDbfs, double delay)
{
    std::vector<float> s ((size_t) ((delay + seconds) * rate));
    const double a = test::fromDbfs (fundamentalDbfs);
    for (size_t i = (size_t) (delay * rate); i < s.size(); ++i)
    {
        const double t = (double) i / rate;
        double v = 0;
        for (int k = 1; k <= 7; ++k)
            v += std::sin (2.0 * M_PI * mainsHz * k * t + 0.4 * k) / k;
        s[i] = (float) (a * v);
    }
    return s;
}

struct Drift
{
    double rate;
    double mainsHz;
    int notchHz;
};
} // namespace

TEST (DriftingHum, LightsNoStringWithTheNotchOn)
{
    constexpr double quiet = 3.0, withHum = 12.0;
    std::vector<Drift> drifts;
    for (const int rate : supportedDeviceRates)
        for (const double mainsHz : { 50.0, 50.05, 49.95, 60.0, 60.06, 59.94 })
            drifts.push_back ({ (double) rate, mainsHz, mainsHz < 55 ? 50 : 60 });
    for (const auto drift : drifts)
    {
        const double rate = drift.rate;
        auto signal = test::pinkNoise (rate, quiet + withHum, -60, 7);
        test::mixInto (signal, hum (drift.mainsHz, rate, withHum, -40, quiet));

        test::AnalysisHarness h (rate);
        h.analysis.signalPath.humFilterOn = true;
        h.analysis.signalPath.use60HzFilter = drift.notchHz == 60;
        h.analysis.signalPath.selectHumFilter (rate);
        h.analysis.evaluator.setAdaptive (true);

        int litPasses = 0;
        std::string lit;
        h.afterPass = [&] (const std::vector<StringState>& states) {
            if ((double) h.analysis.signalPath.frameEndInputSample() / rate < quiet)
                return;
            bool any = false;
            for (const auto& s : states)
                if (s.detected)
                {
                    any = true;
                    lit += s.name + " " + std::to_string ((double) s.best.frequency) + " Hz; ";
                }
            litPasses += any ? 1 : 0;
        };
        h.feed (signal);
        std::printf ("%6d Hz, hum at %.2f Hz (notch %d Hz): %d passes with a string lit\n", (int) rate, drift.mainsHz, drift.notchHz,
                     litPasses);
        // The hum appears mid-frame: the pass it appears in and the next may show it.
        EXPECT_LE (litPasses, 2) << rate << " Hz, " << drift.mainsHz << " Hz: " << lit.substr (0, 400);
    }
}
