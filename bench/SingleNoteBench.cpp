// Cost of the single-note reading: its decimation on the audio side per device
// block, and its estimates on the analysis side per pass (the hops of one
// default frame: 256 analysis samples, about 0.34 s).

#include "engine/SingleNoteTracker.h"
#include "tools/test-support/TestSignals.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace corvane;

/** Low-pass, decimation and ring writes for one 512-sample block (audio thread). */
static void BM_SingleNoteInputBlock (benchmark::State& state)
{
    const int rate = (int) state.range (0);
    SingleNoteInput input;
    input.configure (rate);
    const auto signal = test::pluck (110.3, rate, 1.0);
    size_t position = 0;
    for (auto _ : state)
    {
        if (position + 512 > signal.size())
            position = 0;
        input.push (signal.data() + position, 512);
        position += 512;
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * 512);
}
BENCHMARK (BM_SingleNoteInputBlock)->Arg (8000)->Arg (48000)->Arg (96000);

/** One pass's estimates: every 10 ms hop of a 0.34 s frame, with the rule. */
static void BM_SingleNotePerPass (benchmark::State& state)
{
    const int rate = (int) state.range (0);
    constexpr double passSeconds = 256.0 / 750.0;
    SingleNoteInput input;
    input.configure (rate);
    SingleNoteTracker tracker;
    tracker.configure (input.getRate());
    // The first window, then one pass's worth of hops.
    const double seconds = (double) tracker.estimator.windowLength() / input.getRate() + passSeconds;
    const auto signal = test::guitarPluck (82.4, rate, seconds, test::weakFundamental());
    input.push (signal.data(), (int) signal.size());
    for (auto _ : state)
    {
        state.PauseTiming();
        tracker.configure (input.getRate()); // forgets the hops: the next update estimates them all again
        state.ResumeTiming();
        tracker.update (input);
    }
    state.counters["hops"] = tracker.hopsLastUpdate();
}
BENCHMARK (BM_SingleNotePerPass)->Arg (8000)->Arg (48000)->Arg (96000)->Unit (benchmark::kMicrosecond);

/** One hop: the period estimate of one 97 ms window. */
static void BM_SingleNoteHop (benchmark::State& state)
{
    PeriodEstimator estimator;
    estimator.configure (8000.0);
    const auto window = test::guitarPluck (82.4, 8000.0, 0.2, test::weakFundamental());
    for (auto _ : state)
        benchmark::DoNotOptimize (estimator.estimate (window.data()));
}
BENCHMARK (BM_SingleNoteHop)->Unit (benchmark::kMicrosecond);
