#pragma once

// Drives a TunerAnalysis the way the offline analyser does: device-sized blocks,
// one pass right after every completed frame, the readings brought up to date
// at every reading hop between.

#include "engine/PassPerFrame.h"

#include <functional>

namespace corvane::test
{

class AnalysisHarness
{
public:
    explicit AnalysisHarness (double rate, int fftOrder = 8)
        : deviceRate (rate)
    {
        analysis.setFftOrder (fftOrder);
        analysis.setSampleRate (rate);
    }

    void feed (const std::vector<float>& signal, int blockSize = 512)
    {
        for (size_t start = 0; start < signal.size(); start += (size_t) blockSize)
            analysis.signalPath.processBlock (signal.data() + start, (int) std::min<size_t> ((size_t) blockSize, signal.size() - start));
    }

    const StringState& string (int i) const { return analysis.evaluator.stringStates[(size_t) i]; }

    double deviceRate;
    TunerAnalysis analysis;
    std::function<void (const std::vector<StringState>&)> afterPass;
    /** After every pass and every update between passes; `seconds` of input read. */
    std::function<void (double seconds)> afterReading;

    int passCount() const { return passPerFrame.passCount(); }
    int readingCount() const { return passPerFrame.readingCount(); }

private:
    PassPerFrame passPerFrame { analysis,
                                [this] {
                                    if (afterPass)
                                        afterPass (analysis.evaluator.stringStates);
                                },
                                [this] {
                                    if (afterReading)
                                        afterReading ((double) analysis.signalPath.currentInputSampleNumber() / deviceRate);
                                } };
};

} // namespace corvane::test
