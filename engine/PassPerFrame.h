#pragma once

#include "TunerAnalysis.h"

#include <functional>

namespace corvane
{

/**
    Runs one analysis pass right after each frame the signal path hands over, on
    the thread that feeds the path, then releases the frame: the offline way of
    driving the analysis (the analyser, tests, benchmarks). The engine instead
    wakes its analysis thread for each frame.
*/
class PassPerFrame : public SignalPath::FrameListener
{
public:
    explicit PassPerFrame (TunerAnalysis& a, std::function<void()> afterEachPass = {})
        : analysis (a),
          afterPass (std::move (afterEachPass))
    {
        analysis.signalPath.setFrameListener (this);
    }

    ~PassPerFrame() override { analysis.signalPath.setFrameListener (nullptr); }

    void frameHandedOver() noexcept override
    {
        analysis.runPass();
        ++passes;
        if (afterPass)
            afterPass();
        analysis.signalPath.releaseFrame();
    }

    int passCount() const { return passes; }

private:
    TunerAnalysis& analysis;
    std::function<void()> afterPass;
    int passes = 0;
};

} // namespace corvane
