// The engine's settings that reshape the analysis: frame length, spectrum,
// averaging, adaptive window, shown range. Message thread; each takes the locks
// that keep the analysis pass and the audio side off what it rebuilds.

#include "TunerEngine.h"

using namespace corvane;

void TunerEngine::setSpectrumEnabled (bool enable)
{
    {
        const ReconfigurationLock reconfiguring (*this);
        analysis.setSpectrumEnabled (enable);
    }
    tell ([] (EngineListener& l) { l.frameDurationChanged(); });
}

void TunerEngine::setFftOrder (int order)
{
    if (order < (int) minFftOrder || order > (int) maxFftOrder)
        return; // a stored order the transform family does not have

    {
        const ReconfigurationLock reconfiguring (*this);
        analysis.setFftOrder (order);
    }
    if (isFilteredRecording())
        restartFilteredFeed(); // blocks of the new frame length
    tell ([] (EngineListener& l) { l.frameDurationChanged(); });
}

void TunerEngine::setNoCalcsInAverage (int n)
{
    if (n <= 0)
        return;
    const juce::ScopedLock analysisGuard (analysisLock);
    analysis.noCalcsInAverage = n;
    buildStringStates();
}

void TunerEngine::setAdaptiveWindowBuffers (int buffers)
{
    const juce::ScopedLock analysisGuard (analysisLock);
    analysis.setAdaptiveWindowBuffers (buffers);
}

bool TunerEngine::setShownFrequencyRange (int low, int high)
{
    const ReconfigurationLock reconfiguring (*this);
    analysis.thresholds = thresholdsFromSettings();
    if (! analysis.setShownFrequencyRange (low, high))
        return false;
    ++stringMarksVersion; // the picture moves its string marks
    return true;
}

void TunerEngine::buildGoertzelBanks()
{
    const ReconfigurationLock reconfiguring (*this);
    analysis.thresholds = thresholdsFromSettings();
    analysis.rebuildBanks();
}

void TunerEngine::buildStringStates()
{
    const juce::ScopedLock analysisGuard (analysisLock);
    analysis.thresholds = thresholdsFromSettings();
    analysis.buildStringStates();
}
