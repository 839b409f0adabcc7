#pragma once

#include "BandPassDecimator.h"
#include "HumNotchFilter.h"
#include "SampleRing.h"
#include "SingleNoteInput.h"
#include "SampleRates.h"
#include "analysis/GoertzelBank.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace corvane
{

/**
    The analysis signal path: band-pass decimation of the device input to the
    analysis rate, the optional hum notch, the analysis window, and frames of
    `fftSize` samples fed into a pair of Goertzel banks and (with the spectrum on)
    a pair of FFT input buffers.

    Two frames exist at once: one being filled by the audio side and one ready for,
    or being read by, the analysis. At a frame end the audio side swaps both pairs,
    sets `frameReady` (release) and tells the FrameListener; the analysis reads the
    ready bank and buffer and then calls releaseFrame(). While a frame is still
    ready, a newly completed frame is dropped and its bank and buffer filled again,
    so the audio side never waits and never writes what the analysis reads.

    Threads: processBlock() runs on the audio thread. Every configure call
    (setSampleRate, setFrameLength, setSpectrumEnabled, rebuildBanks) replaces what
    processBlock() touches, so the owner must keep the two apart (the engine uses a
    spin lock that the audio side only tries). The atomics below are plain switches
    that any thread may flip at any time.
*/
class SignalPath
{
public:
    struct FrameListener
    {
        virtual ~FrameListener() = default;
        /** Audio thread, right after a frame was handed over. Must not block. */
        virtual void frameHandedOver() noexcept = 0;
        /** Audio thread, every `readingHopLength()` analysis samples, after the
            latest of them reached `analysisHistory`: time for the readings
            between passes. Must not block. */
        virtual void readingHopEnded() noexcept {}
    };

    /** Receives the analysis signal itself (decimated, hum-filtered, before the
        analysis window), e.g. to record it. Audio thread; must not block. */
    class AnalysisSampleSink
    {
    public:
        virtual ~AnalysisSampleSink() = default;
        virtual void analysisSample (float y) noexcept = 0;
        /** A frame's worth of samples has passed (also for frames the analysis drops). */
        virtual void frameCompleted() noexcept = 0;
    };

    SignalPath();

    /** The largest sample magnitude taken as signal: 24 dB above full scale, far
        more than any pickup or microphone delivers through an interface, and small
        enough that no filter state can overflow (a burst of values near FLT_MAX
        would leave infinities and NaNs in the hum notch for good, and values such
        as 1e10 would keep its state ringing for seconds). */
    static constexpr float largestInputMagnitude = 16.0f;

    // ---- configuration (not concurrently with processBlock) -------------------
    /** Selects decimator, hum coefficients and analysis rate for a device rate and
        starts with no history (see clearHistory); false (nothing changed) for an
        unsupported rate. */
    bool setSampleRate (double deviceRate);

    /** Points the hum notch at the set for this rate and the current 50/60 Hz
        choice; its history is kept. False for an unsupported rate. */
    bool selectHumFilter (double deviceRate);

    /** Frame length 2^order; rebuilds the window and (spectrum on) the buffers. */
    void setFrameLength (int fftOrder);

    /** Allocates or frees the two FFT input buffers (zero-filled). */
    void setSpectrumEnabled (bool enabled);

    /** Builds or updates both banks for the current analysis rate and the strings' targets. */
    void rebuildBanks (long double pixelsPerHz, int lowestShownHz, const StringTargets& targets);

    /** Discards the frame being filled; the next sample starts a new one. */
    void restartFrame();

    /** Forgets every sample seen (the decimator's delay line and phase, the hum
        notch's state, both banks and any ready frame): what follows is analysed
        exactly as by a path that has just been configured. */
    void clearHistory();

    void setFrameListener (FrameListener* l) { listener = l; }
    /** Set once by the owner before audio runs, and left in place: the sink decides
        itself whether it takes the samples (the audio thread reads it unlocked). */
    void setAnalysisSampleSink (AnalysisSampleSink* s) { sampleSink = s; }

    // ---- audio thread --------------------------------------------------------
    /** Feeds one block of device samples (channel 0). Never allocates or blocks.
        Samples no input delivers (non-finite, or beyond largestInputMagnitude)
        count as silence. */
    void processBlock (const float* input, int numSamples) noexcept;

    /** One analysis sample, already decimated. */
    void processAnalysisSample (float x) noexcept;

    // ---- analysis side -------------------------------------------------------
    bool isFrameReady() const noexcept { return frameReady.load (std::memory_order_acquire); }
    void releaseFrame() noexcept { frameReady.store (false, std::memory_order_release); }

    std::vector<GoertzelBin>& readyBins() { return readyBank->bins; }
    /** The ready frame's bank, probes included. The analysis may retune its probes
        while it holds the frame: the audio side starts filling this bank only after
        releaseFrame() (release) and the next hand-off (acquire), so the new tuning
        applies, whole, to the frame after next. */
    GoertzelBank& readyFrameBank() { return *readyBank; }
    /** The ready frame's fftSize windowed samples (always kept, for the input floor). */
    const double* readyFrameSamples() const { return readyBank == &bankA ? frameSamplesA.data() : frameSamplesB.data(); }
    /** The ready frame as 2 * fftSize doubles (nullptr with the spectrum off). */
    double* fftReadBuffer() { return spectrumEnabled ? fftRead : nullptr; }

    /** Input samples consumed up to and including the one that completed the
        latest handed-over frame. */
    int64_t frameEndInputSample() const { return lastFrameEndSample; }
    /** `analysisHistory`'s count at the latest handed-over frame's end. */
    int64_t frameEndAnalysisSample() const { return lastFrameEndAnalysisSample; }
    /** On the thread that feeds the path: the input samples consumed up to the
        analysis sample being processed (inside a listener's call, the one that
        ended the frame or the hop). */
    int64_t currentInputSampleNumber() const { return currentInputSample; }

    // ---- state ---------------------------------------------------------------
    double getAnalysisRate() const { return analysisRate; }
    /** The device rate the path is configured for (0 before the first). */
    int getDeviceRate() const { return rate != nullptr ? rate->deviceRate : 0; }
    int getDecimationFactor() const { return decimator.getFactor(); }
    int getFftOrder() const { return fftOrder; }
    int getFftSize() const { return fftSize; }
    bool isSpectrumEnabled() const { return spectrumEnabled; }
    const std::vector<double>& getAnalysisWindow() const { return analysisWindow; }
    const BandPassDecimator& getDecimator() const { return decimator; }
    /** Analysis samples from one reading to the next (readingsPerSecond). */
    int readingHopLength() const { return hopLength; }

    /** How often the readings are brought up to date between the passes, which
        come a frame apart (0.34 s at the default frame): a player turning a peg
        sees the pitch move smoothly. */
    static constexpr double readingsPerSecond = 25.0;
    /** The analysis signal's latest 2.3 to 2.7 seconds (decimated, hum-filtered,
        not windowed), for the fine readings (SampleRing.h: the audio side writes,
        the analysis copies, neither waits). Restarts with clearHistory(). */
    SampleRing analysisHistory { 2048 };

    /** The single-note reading's own decimation of the same input (fed first, whole). */
    SingleNoteInput singleNoteInput;

    std::atomic<bool> humFilterOn { false };
    std::atomic<bool> use60HzFilter { false };
    /** The input is replaced by one unit impulse per frame, unwindowed. */
    std::atomic<bool> impulseTestMode { false };
    /** Set at every frame end: the next block gets the test impulse. */
    std::atomic<bool> injectImpulse { true };

private:
    void decimate (const float* input, int numSamples) noexcept;
    void handOverFrame() noexcept;
    void flushPendingSamples() noexcept;
    void buildAnalysisWindow();

    const RateConfig* rate = nullptr;
    double analysisRate = 0.0;
    BandPassDecimator decimator;
    HumNotchFilter humFilter;

    int fftOrder = 8;
    int fftSize = 256;
    std::vector<double> analysisWindow;

    GoertzelBank bankA, bankB;
    GoertzelBank* fillingBank = &bankB;
    GoertzelBank* readyBank = &bankA;
    // The windowed samples of each bank's frame, handed over with the bank.
    std::vector<double> frameSamplesA, frameSamplesB;

    bool spectrumEnabled = false;
    std::vector<double> fftInputA, fftInputB;
    double* fftWrite = nullptr;
    double* fftRead = nullptr;

    bool bufferSetB = false;
    int samplesInFrame = 0;
    std::atomic<bool> frameReady { false };

    // Analysis samples not yet fed to the filling bank (applied in batches).
    static constexpr int maxPendingSamples = 64;
    double pendingSamples[maxPendingSamples] {};
    int numPendingSamples = 0;

    int64_t inputSamplesSeen = 0;
    int64_t currentInputSample = 0;
    int64_t lastFrameEndSample = 0;
    int64_t lastFrameEndAnalysisSample = 0;
    int hopLength = 32;
    int samplesInHop = 0;

    FrameListener* listener = nullptr;
    AnalysisSampleSink* sampleSink = nullptr;
};

} // namespace corvane
