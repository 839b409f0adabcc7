#include "TunerAnalysis.h"

namespace corvane
{

TunerAnalysis::TunerAnalysis()
{
    setAdaptiveWindowBuffers (noOfFullAudioRecordBuffersInCalcs);
}

void TunerAnalysis::setAdaptiveWindowBuffers (int buffers)
{
    noOfFullAudioRecordBuffersInCalcs = buffers;
    evaluator.setAdaptiveWindowLength (candidatesPerString * buffers);
}

bool TunerAnalysis::setSampleRate (double deviceRate)
{
    if (! signalPath.setSampleRate (deviceRate))
        return false;

    const double analysisRate = signalPath.getAnalysisRate();
    const int nyquist = (int) (uint16_t) (analysisRate * 0.5);
    if (scale.highestShownHz > analysisRate * 0.5)
        scale.highestShownHz = nyquist;
    scale.updatePixelsPerHz();

    rebuildBanks();
    updateFrameResolution();
    signalPath.restartFrame();
    return true;
}

void TunerAnalysis::updateFrameResolution()
{
    scale.updateBins (signalPath.getAnalysisRate(), signalPath.getFftSize());
    evaluator.setBinWidth (scale.hzPerBin);
}

void TunerAnalysis::rebuildBanks()
{
    signalPath.rebuildBanks (scale.pixelsPerHz, scale.lowestShownHz);
    setAdaptiveWindowBuffers (noOfFullAudioRecordBuffersInCalcs);
    buildStringStates();
}

void TunerAnalysis::buildStringStates()
{
    evaluator.build (thresholds, noCalcsInAverage);
}

void TunerAnalysis::setFftOrder (int order)
{
    signalPath.setFrameLength (order); // resizes the FFT buffers when the spectrum is on
    if (signalPath.isSpectrumEnabled())
    {
        try
        {
            fftStage.create ((unsigned int) order);
        }
        catch (...)
        {
            signalPath.setSpectrumEnabled (false); // no transform: no spectrum
            throw;
        }
    }
    if (signalPath.getAnalysisRate() > 0)
        updateFrameResolution();
}

void TunerAnalysis::setSpectrumEnabled (bool enable)
{
    fftStage.release();
    signalPath.setSpectrumEnabled (false);
    if (! enable)
        return;

    fftStage.create ((unsigned int) signalPath.getFftOrder()); // may throw: spectrum stays off
    signalPath.setSpectrumEnabled (true);
    if (signalPath.getAnalysisRate() > 0)
        updateFrameResolution();
}

bool TunerAnalysis::setShownFrequencyRange (int low, int high)
{
    const int limit = (int) (signalPath.getAnalysisRate() * 0.5);
    // An empty range (high == low) would make the pixel scale infinite.
    if (! (high > low && low > 0 && high <= limit))
        return false;

    scale.lowestShownHz = low;
    scale.highestShownHz = high;
    scale.updateShownBins();
    scale.updatePixelsPerHz();
    rebuildBanks();
    signalPath.restartFrame();
    return true;
}

void TunerAnalysis::runPass()
{
    if (auto* frame = signalPath.fftReadBuffer(); frame != nullptr && fftStage.exists())
        fftStage.computeMagnitudes (frame, signalPath.getFftSize());

    evaluator.evaluate (signalPath.readyBins(), scale.pixelsPerHz, scale.lowestShownHz);
}

} // namespace corvane
