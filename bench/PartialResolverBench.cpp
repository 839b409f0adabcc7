// Cost of the partial resolver in a pass where one string lies on a partial of
// the clear note (D3 on D2's second): the note's first three partials as one
// tone each, then the two tones around the partial, over the latest 0.6 s of
// the single-note input (about 8 kHz). Each further string on a partial adds
// one split.

#include "analysis/PartialResolver.h"
#include "engine/SingleNoteInput.h"
#include "tools/test-support/TestSignals.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace corvane;

static void BM_PartialResolverPass (benchmark::State& state)
{
    const double rate = SingleNoteInput::targetRate;
    PartialResolver resolver;
    resolver.configure (rate);
    const double low = 73.416, high = 146.832 * std::pow (2.0, 10.0 / 1200);
    auto signal = test::guitarPluck (low, rate, PartialResolver::longestSeconds, test::weakFundamental(), 0.4, 0.8, 1);
    test::mixInto (signal, test::guitarPluck (high, rate, PartialResolver::longestSeconds, { 1.0, 0.8, 0.4, 0.2 }, 0.4, 0.8, 2));
    const int length = (int) signal.size();
    for (auto _ : state)
    {
        double level = 0, fundamental = 0;
        for (int k = 1; k <= 3; ++k)
            fundamental += resolver.single (signal.data(), length, k * low, &level) / k;
        benchmark::DoNotOptimize (resolver.split (signal.data(), length, 2 * fundamental / 3));
    }
}
BENCHMARK (BM_PartialResolverPass)->Unit (benchmark::kMicrosecond);
