/*
 * Turns device samples into analysis frames: each block is decimated, hum filtered, windowed and
 * fed to one of two banks. When a frame is full the banks swap roles, and frameReady tells the
 * analysis that the other one may be read; until the analysis releases it, newly completed frames
 * are dropped. Shorter reading hops are counted alongside the frames and reported to the same
 * listener. A supported rate must be set and the banks built before samples have any effect on the
 * frames.
 */
#include "SignalPath.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <iterator>

namespace corvane
{

SignalPath::SignalPath()
{
    buildAnalysisWindow();
}

bool SignalPath::setSampleRate (double deviceRate)
{
    const auto* config = findRateConfig (deviceRate);
    if (config == nullptr)
        return false;

    rate = config;
    analysisRate = config->analysisRate;
    // At least one sample, whatever the rounding gives.
    hopLength = std::max (1, (int) std::lround (analysisRate / readingsPerSecond));
    decimator.configure (*config->bandPass);
    singleNoteInput.configure (deviceRate, inputSamplesSeen);
    selectHumFilter (deviceRate);
    // Filter states and history from the old rate mean nothing at the new one.
    clearHistory();
    return true;
}

bool SignalPath::selectHumFilter (double deviceRate)
{
    const auto* config = findRateConfig (deviceRate);
    if (config == nullptr)
        return false;

    humFilter.setCoefficients (use60HzFilter.load() ? config->hum60 : config->hum50);
    return true;
}

void SignalPath::setFrameLength (int order)
{
    fftOrder = order;
    // An order of 12 gives 4096 samples. The window and the spectrum buffers are sized from this,
    // so it is set before either is rebuilt.
    fftSize = 1 << order;
    buildAnalysisWindow();
    if (spectrumEnabled)
        setSpectrumEnabled (true);
    restartFrame();
}

void SignalPath::buildAnalysisWindow()
{
    frameSamplesA.assign ((size_t) fftSize, 0.0);
    frameSamplesB.assign ((size_t) fftSize, 0.0);
    // Hann window, sin^2 (pi i / (N - 1)).
    analysisWindow.resize ((size_t) fftSize);
    // Avoids dividing by zero for a frame of one sample.
    const double n1 = fftSize > 1 ? (double) (fftSize - 1) : 1.0;
    for (int i = 0; i < fftSize; ++i)
    {
        const double s = std::sin (M_PI * i / n1);
        analysisWindow[(size_t) i] = s * s;
    }
}

void SignalPath::setSpectrumEnabled (bool enabled)
{
    // While this flag is set, processAnalysisSample writes through fftWrite, so it goes down
    // before the pointers do and comes up once both are valid.
    spectrumEnabled = false;
    fftWrite = fftRead = nullptr;
    fftInputA.clear();
    fftInputB.clear();
    fftInputA.shrink_to_fit();
    fftInputB.shrink_to_fit();

    if (! enabled)
        return;

    // Two doubles per sample: the real part, then an imaginary part of zero.
    fftInputA.assign ((size_t) (2 * fftSize), 0.0);
    fftInputB.assign ((size_t) (2 * fftSize), 0.0);
    // The buffers pair with the banks as every hand-off pairs them (bank A with
    // buffer A), so the next frame's bank and samples arrive together.
    bufferSetB = fillingBank == &bankA;
    fftWrite = bufferSetB ? fftInputA.data() : fftInputB.data();
    fftRead = bufferSetB ? fftInputB.data() : fftInputA.data();
    spectrumEnabled = true;
    restartFrame();
}

void SignalPath::rebuildBanks (long double pixelsPerHz, int lowestShownHz, const StringTargets& targets)
{
    // Both banks get the same layout, since they swap roles at each hand-off.
    bankA.build (analysisRate, pixelsPerHz, lowestShownHz, targets);
    bankB.build (analysisRate, pixelsPerHz, lowestShownHz, targets);
}

void SignalPath::restartFrame()
{
    // Drops the partial frame and withdraws one handed over but not yet released. The ready bank
    // keeps its states; clearHistory clears those as well.
    numPendingSamples = 0;
    samplesInFrame = 0;
    frameReady.store (false, std::memory_order_release);
    fillingBank->clearStates();
}

void SignalPath::clearHistory()
{
    decimator.reset();
    humFilter.reset();
    // inputSamplesSeen is not reset, so sample numbers keep rising across a restart.
    singleNoteInput.restart (inputSamplesSeen);
    analysisHistory.clear();
    samplesInHop = 0;
    restartFrame();
    readyBank->clearStates();
}

namespace
{
bool isSignal (float x) noexcept
{
    // False for NaN too.
    return std::abs (x) <= SignalPath::largestInputMagnitude;
}

bool allSignal (const float* input, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        if (! isSignal (input[i]))
            return false;
    return true;
}
} // namespace

void SignalPath::processBlock (const float* input, int numSamples) noexcept
{
    // The usual case needs no copy.
    if (allSignal (input, numSamples))
    {
        decimate (input, numSamples);
    }
    else
    {
        // A NaN, an infinity or a huge value (a faulty device, file, host or
        // upstream plug-in) would stay in the hum filter's state and every
        // Goertzel sum for good, or overflow them: it enters as silence. Copied
        // in pieces through a fixed buffer, so nothing is allocated.
        float bounded[256];
        for (int start = 0; start < numSamples; start += (int) std::size (bounded))
        {
            // A block of 600 samples goes through as 256, 256 and 88.
            const int n = std::min ((int) std::size (bounded), numSamples - start);
            for (int i = 0; i < n; ++i)
                bounded[i] = isSignal (input[start + i]) ? input[start + i] : 0.0f;
            decimate (bounded, n);
        }
    }
    // Brings the bank up to the block's last sample instead of leaving a partial batch waiting.
    flushPendingSamples();
}

void SignalPath::decimate (const float* input, int numSamples) noexcept
{
    // Pushed first, so a listener called during decimation finds these input samples already
    // there.
    singleNoteInput.push (input, numSamples);
    decimator.process (input, numSamples, [this] (float y, int indexInBlock) {
        // Counts the input up to and including this sample: with 1000 seen before, index 7 gives
        // 1008. That is why inputSamplesSeen advances only after the decimator is done.
        currentInputSample = inputSamplesSeen + indexInBlock + 1;
        processAnalysisSample (y);
    });
    inputSamplesSeen += numSamples;
}

void SignalPath::processAnalysisSample (float x) noexcept
{
    if (fillingBank->bins.empty())
        return; // not configured yet

    double y = humFilterOn.load (std::memory_order_relaxed) ? humFilter.process ((double) x) : (double) x;
    if (sampleSink != nullptr)
        sampleSink->analysisSample ((float) y);
    // The history takes the sample before the window shapes it, and is published before any
    // listener can run.
    analysisHistory.write ((float) y);
    analysisHistory.publish();

    if (! impulseTestMode.load (std::memory_order_relaxed))
        y *= analysisWindow[(size_t) samplesInFrame];

    (fillingBank == &bankA ? frameSamplesA : frameSamplesB)[(size_t) samplesInFrame] = y;
    if (spectrumEnabled)
    {
        // Rounded to float precision here, while the bank gets the full double.
        fftWrite[2 * samplesInFrame] = (double) (float) y;
        fftWrite[2 * samplesInFrame + 1] = 0.0;
    }

    assert (samplesInFrame < fftSize && numPendingSamples < maxPendingSamples); // both end or flush below
    ++samplesInFrame;
    pendingSamples[numPendingSamples++] = y;

    // The frame's end is tested first because handOverFrame flushes the pending samples itself.
    if (samplesInFrame >= fftSize)
        handOverFrame();
    else if (numPendingSamples == maxPendingSamples)
        flushPendingSamples();

    // Hops run on across frame ends. When one sample ends both, the listener hears of the frame
    // first.
    if (++samplesInHop >= hopLength)
    {
        samplesInHop = 0;
        if (listener != nullptr)
            listener->readingHopEnded();
    }
}

void SignalPath::flushPendingSamples() noexcept
{
    if (numPendingSamples > 0)
        fillingBank->advance (pendingSamples, numPendingSamples);
    numPendingSamples = 0;
}

void SignalPath::handOverFrame() noexcept
{
    // The frame's last samples may still be pending, and the published states must include them.
    flushPendingSamples();
    fillingBank->publishStates();
    samplesInFrame = 0;
    injectImpulse.store (true, std::memory_order_relaxed);
    if (sampleSink != nullptr)
        sampleSink->frameCompleted();

    if (frameReady.load (std::memory_order_acquire))
    {
        // The analysis still reads the previous frame: drop this one and fill the
        // same bank and buffer again.
        fillingBank->clearStates();
        return;
    }

    // False means bank B has just been filled: A is filled next and B goes to the analysis.
    if (! bufferSetB)
    {
        if (spectrumEnabled)
        {
            fftWrite = fftInputA.data();
            fftRead = fftInputB.data();
        }
        fillingBank = &bankA;
        readyBank = &bankB;
    }
    else
    {
        if (spectrumEnabled)
        {
            fftWrite = fftInputB.data();
            fftRead = fftInputA.data();
        }
        fillingBank = &bankB;
        readyBank = &bankA;
    }
    bufferSetB = ! bufferSetB;
    // Stored before the flag, so a thread that sees the flag also sees where the frame ended.
    lastFrameEndSample = currentInputSample;
    lastFrameEndAnalysisSample = analysisHistory.writtenByWriter();

    // Release: the analysis thread sees the swapped pointers once it sees the flag.
    frameReady.store (true, std::memory_order_release);
    if (listener != nullptr)
        listener->frameHandedOver();

    // This bank held the frame the analysis released earlier; its old sums must go before the next
    // sample is added.
    fillingBank->clearStates();
}

} // namespace corvane
