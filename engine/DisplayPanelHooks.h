#pragma once

namespace corvane
{

/** What the engine asks of the Display Control panel: refill its lists when the
    frame duration changes, follow the analysis rate, and show the threshold mode.
    Called on the message thread, or on the analysis thread while it holds the
    message-manager lock. */
class DisplayPanelHooks
{
public:
    virtual ~DisplayPanelHooks() = default;

    virtual void updateFrequencyRange (double analysisRate) = 0;
    virtual void refillFftOrderChoices (double secondsPerAnalysisSample) = 0;
    virtual void initAdaptiveWindowChoices (float secondsPerFrame) = 0;
    virtual void refillAdaptiveWindowChoices (float secondsPerFrame) = 0;
    virtual void showThresholdAutoCalibrated() = 0;
    virtual void showThresholdAdaptive() = 0;
    virtual void showThresholdLatestAdapted() = 0;
    virtual void enableAdaptiveToggle() = 0;
};

} // namespace corvane
