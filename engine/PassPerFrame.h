#pragma once

#include "TunerAnalysis.h"

#include <functional>

namespace corvane
{

/**
    Runs one analysis pass right after each frame the signal path hands over, on
    the thread that feeds the path, then releases the frame; and brings the
    readings up to date at every reading hop in between: the offline way of
    driving the analysis (the analyser, the plug-in, tests, benchmarks), exact
    to the sample whatever the block size. The engine instead wakes its analysis
    thread for each.
*/
class PassPerFrame : public SignalPath::FrameListener
{
public:
    /** `afterEachPass` runs after every pass, `afterEachReading` after every
        pass and every update of the readings between passes. */
    explicit PassPerFrame (TunerAnalysis& a, std::function<void()> afterEachPass = {}, std::function<void()> afterEachReading = {})
        : analysis (a),
          afterPass (std::move (afterEachPass)),
          afterReading (std::move (afterEachReading))
    {
        analysis.signalPath.setFrameListener (this);
    }

    ~PassPerFrame() override { analysis.signalPath.setFrameListener (nullptr); }

    void frameHandedOver() noexcept override
    {
        analysis.runPass();
        ++passes;
        ++readings;
        if (afterPass)
            afterPass();
        if (afterReading)
            afterReading();
        analysis.signalPath.releaseFrame();
    }

    void readingHopEnded() noexcept override
    {
        const auto& path = analysis.signalPath;
        // This thread feeds the path: both inputs hold exactly what the hop's last sample brought.
        if (! analysis.updateReadings (path.analysisHistory.written(), path.singleNoteInput.writtenBy (path.currentInputSampleNumber())))
            return;
        ++readings;
        if (afterReading)
            afterReading();
    }

    int passCount() const { return passes; }
    /** Passes and updates between them. */
    int readingCount() const { return readings; }

private:
    TunerAnalysis& analysis;
    std::function<void()> afterPass, afterReading;
    int passes = 0, readings = 0;
};

} // namespace corvane
