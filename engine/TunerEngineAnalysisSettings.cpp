// The engine's "DISPLAYCONTROL" choices: those that reshape the analysis (frame
// length, spectrum, averaging, adaptive window, shown range) and what the
// picture shows. Message thread; each setter takes the locks that keep the
// analysis pass and the audio side off what it rebuilds, and stores its choice.

#include "TunerEngine.h"

#include "config/SettingsKeys.h"

using namespace corvane;
namespace key = settingsKeys::display;

template <typename T>
void TunerEngine::storeDisplayChoice (const char* name, T value)
{
    displaySection.write (name, value);
    displaySection.saveIfChanged(); // an unchanged value leaves the file as it is
}

void TunerEngine::setSpectrumEnabled (bool enable)
{
    {
        const ReconfigurationLock reconfiguring (*this);
        analysis.setSpectrumEnabled (enable);
    }
    storeDisplayChoice (key::showFft, enable);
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
    storeDisplayChoice (key::fftOrder, order);
    if (isFilteredRecording())
        restartFilteredFeed(); // blocks of the new frame length
    tell ([] (EngineListener& l) { l.frameDurationChanged(); });
}

void TunerEngine::setNoCalcsInAverage (int n)
{
    if (n <= 0)
        return;
    {
        const juce::ScopedLock analysisGuard (analysisLock);
        analysis.noCalcsInAverage = n;
        buildStringStates();
    }
    storeDisplayChoice (key::calcsInAverage, n);
}

void TunerEngine::setAdaptiveWindowBuffers (int buffers)
{
    {
        const juce::ScopedLock analysisGuard (analysisLock);
        analysis.setAdaptiveWindowBuffers (buffers);
    }
    storeDisplayChoice (key::adaptiveWindowFrames, buffers);
}

void TunerEngine::setImpulseTestMode (bool on)
{
    analysis.signalPath.impulseTestMode = on; // read by the audio thread
    storeDisplayChoice (key::showFilter, on);
}

void TunerEngine::setShown (ShownLayer layer, bool on)
{
    switch (layer)
    {
        case ShownLayer::indicators: showIndicators = on; return storeDisplayChoice (key::showIndicators, on);
        case ShownLayer::spectrum: showSpectrum = on; return storeDisplayChoice (key::showSpectrum, on);
        case ShownLayer::threshold: showThreshold = on; return storeDisplayChoice (key::showThreshold, on);
        case ShownLayer::fftMaxIndicator: showFFTMaxIndictr = on; return storeDisplayChoice (key::showFftMaxIndicator, on);
        case ShownLayer::offTuneValues: showStringsOffTuneValues = on; return storeDisplayChoice (key::showOffTuneValues, on);
    }
}

bool TunerEngine::isShown (ShownLayer layer) const
{
    switch (layer)
    {
        case ShownLayer::indicators: return showIndicators;
        case ShownLayer::spectrum: return showSpectrum;
        case ShownLayer::threshold: return showThreshold;
        case ShownLayer::fftMaxIndicator: return showFFTMaxIndictr;
        case ShownLayer::offTuneValues: return showStringsOffTuneValues;
    }
    return false;
}

DisplaySwitches TunerEngine::getDisplaySwitches (const TunerSnapshot& snapshot) const
{
    DisplaySwitches show;
    show.spectrumEnabled = snapshot.spectrumEnabled;
    show.showSpectrum = showSpectrum;
    show.showIndicators = showIndicators;
    show.showFFTMaxIndictr = showFFTMaxIndictr;
    show.showStringsOffTuneValues = showStringsOffTuneValues;
    show.showThreshold = showThreshold;
    show.offTuneInCents = offTuneInCents;
    show.strobe = offTuneStrobe;
    show.inTuneCents = inTuneCents;
    show.flatNoteNames = snapshot.flatNoteNames;
    show.impulseTestMode = snapshot.impulseTestMode;
    return show;
}

bool TunerEngine::setShownFrequencyRange (int low, int high)
{
    const ReconfigurationLock reconfiguring (*this);
    analysis.thresholds = storedThresholds;
    if (! analysis.setShownFrequencyRange (low, high))
        return false;
    ++stringMarksVersion; // the picture moves its string marks
    return true;
}

void TunerEngine::buildGoertzelBanks()
{
    const ReconfigurationLock reconfiguring (*this);
    analysis.thresholds = storedThresholds;
    analysis.rebuildBanks();
}

void TunerEngine::buildStringStates()
{
    const juce::ScopedLock analysisGuard (analysisLock);
    analysis.thresholds = storedThresholds;
    analysis.buildStringStates();
}
