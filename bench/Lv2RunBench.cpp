// The LV2 plug-in's run() as a host calls it: the built bundle loaded through
// lilv, one second of a plucked A2 per iteration in blocks of one size. The time
// per iteration is the cost of run() per second of audio; "realtime_x" is how
// many times faster than real time that is.

#include "lv2/LilvHost.h"
#include "lv2/TunerPorts.h"
#include "tools/test-support/TestSignals.h"

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace corvane;

static void BM_Lv2RunPerSecond (benchmark::State& state)
{
    const int rate = (int) state.range (0);
    const auto block = (uint32_t) state.range (1);
    lv2::LilvHost host (CORVANE_LV2_BUNDLE, lv2::pluginUri);
    lv2::HostedInstance tuner (host, rate);
    const auto second = test::pluck (110.3, rate, 1.0);
    std::vector<float> out (second.size());

    for (auto _ : state)
        for (size_t pos = 0; pos < second.size(); pos += block)
        {
            const auto n = (uint32_t) std::min<size_t> (block, second.size() - pos);
            tuner.run (second.data() + pos, out.data() + pos, n);
        }
    benchmark::DoNotOptimize (out.data());
    state.counters["realtime_x"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK (BM_Lv2RunPerSecond)
    ->Unit (benchmark::kMillisecond)
    ->Args ({ 48000, 64 })
    ->Args ({ 48000, 256 })
    ->Args ({ 48000, 8192 })
    ->Args ({ 44100, 256 })
    ->Args ({ 96000, 256 })
    ->Args ({ 8000, 256 });
