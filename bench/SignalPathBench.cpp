// Speed of the tuner's analysis, per device block and per analysis pass.
// Items processed are device samples, so "items_per_second" / rate is the
// real-time factor of the block path.

#include "engine/PassPerFrame.h"
#include "tools/test-support/TestSignals.h"

#include <benchmark/benchmark.h>

using namespace corvane;

namespace
{
struct ReleasingListener : SignalPath::FrameListener
{
    SignalPath* path = nullptr;
    void frameHandedOver() noexcept override { path->releaseFrame(); }
};

void setUp (TunerAnalysis& analysis, int rate, bool hum)
{
    analysis.setSampleRate (rate);
    analysis.signalPath.humFilterOn = hum;
    analysis.evaluator.setAdaptive (true);
}
} // namespace

/** Decimation, hum notch and the Goertzel banks for one 512-sample block. */
static void BM_BlockPath (benchmark::State& state)
{
    const int rate = (int) state.range (0);
    TunerAnalysis analysis;
    setUp (analysis, rate, true);
    ReleasingListener listener;
    listener.path = &analysis.signalPath;
    analysis.signalPath.setFrameListener (&listener);

    const auto signal = test::pluck (110.3, rate, 1.0);
    size_t position = 0;
    for (auto _ : state)
    {
        if (position + 512 > signal.size())
            position = 0;
        analysis.signalPath.processBlock (signal.data() + position, 512);
        position += 512;
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * 512);
    state.counters["realtime_x"] = benchmark::Counter ((double) state.iterations() * 512 / rate, benchmark::Counter::kIsRate);
}
BENCHMARK (BM_BlockPath)->Arg (8000)->Arg (16000)->Arg (44100)->Arg (48000)->Arg (88200)->Arg (96000);

/** One analysis pass (string evaluation, adaptive thresholds) on a ready frame. */
static void BM_AnalysisPass (benchmark::State& state)
{
    TunerAnalysis analysis;
    setUp (analysis, 48000, false);
    const auto signal = test::sine (196.2, 48000, 0.5);
    analysis.signalPath.processBlock (signal.data(), (int) signal.size());

    for (auto _ : state)
        analysis.runPass();
}
BENCHMARK (BM_AnalysisPass);

/** The whole path with a pass after every frame: what the analyser does. */
static void BM_WholePathOneSecond (benchmark::State& state)
{
    const int rate = (int) state.range (0);
    TunerAnalysis analysis;
    setUp (analysis, rate, true);
    PassPerFrame passes (analysis);
    const auto signal = test::pluck (82.6, rate, 1.0);

    for (auto _ : state)
        for (size_t start = 0; start + 512 <= signal.size(); start += 512)
            analysis.signalPath.processBlock (signal.data() + start, 512);

    state.counters["realtime_x"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK (BM_WholePathOneSecond)->Arg (44100)->Arg (96000)->Unit (benchmark::kMillisecond);

/** A change of tuning as the engine makes it under its locks: new grids and
    coefficients in both banks, fresh string records, the shown range. */
static void BM_TuningChange (benchmark::State& state)
{
    TunerAnalysis analysis;
    setUp (analysis, 48000, false);
    const Tuning tunings[] = { *Tuning::preset ("Drop D"), *Tuning::preset ("Drop C") };
    int next = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize (analysis.setTuning (tunings[next++ & 1]));
}
BENCHMARK (BM_TuningChange)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
