// The signal path: exact decimation whatever the block sizes, the frame hand-off
// between the audio side and the analysis, and reconfiguration.

#include "engine/TunerAnalysis.h"
#include "engine/SignalPath.h"
#include "tools/test-support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

using namespace corvane;

namespace
{
struct Output
{
    long long inputIndex;
    float value;
    bool operator== (const Output& o) const { return inputIndex == o.inputIndex && value == o.value; }
};

std::vector<Output> decimate (int rate, const std::vector<float>& input, int blockSize)
{
    const auto* config = findRateConfig (rate);
    BandPassDecimator d;
    d.configure (*config->bandPass);

    std::vector<Output> out;
    for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
    {
        const int n = (int) std::min<size_t> ((size_t) blockSize, input.size() - start);
        d.process (input.data() + start, n, [&] (float y, int i) { out.push_back ({ (long long) start + i, y }); });
    }
    return out;
}

struct CountingListener : SignalPath::FrameListener
{
    int frames = 0;
    void frameHandedOver() noexcept override { ++frames; }
};
} // namespace

TEST (BandPassDecimator, OutputsAreExactlyDApartAndIndependentOfBlockSize)
{
    for (int rate : { 8000, 44100, 96000 })
    {
        SCOPED_TRACE (rate);
        const auto input = test::sine (110.0, rate, 0.5);
        const auto reference = decimate (rate, input, 512);
        const int factor = findRateConfig (rate)->decimationFactor;

        ASSERT_GT (reference.size(), 10u);
        for (size_t i = 0; i < reference.size(); ++i)
            ASSERT_EQ (reference[i].inputIndex, (long long) i * factor);

        for (int block : { 1, 37, 50, 256, 1024, 4096 })
            EXPECT_EQ (decimate (rate, input, block), reference) << "block " << block;
    }
}

TEST (BandPassDecimator, EachOutputIsTheChainOfStagesAppliedInTurn)
{
    // The reference: each stage filters its whole input (tap 0 meets the oldest
    // of the latest samples, zeros before the start) and keeps every M-th output.
    for (int rate : { 8000, 48000 })
    {
        SCOPED_TRACE (rate);
        const auto& table = *findRateConfig (rate)->bandPass;
        const auto input = test::sine (147.0, rate, 0.3);
        const auto outputs = decimate (rate, input, 100);

        std::vector<double> signal (input.begin(), input.end());
        for (int s = 0; s < table.numStages; ++s)
        {
            const auto& stage = table.stages[s];
            std::vector<double> kept;
            for (size_t n = 0; n < signal.size(); n += (size_t) stage.factor)
            {
                double y = 0.0;
                for (int tap = 0; tap < stage.length; ++tap)
                {
                    const long long idx = (long long) n - (stage.length - 1) + tap;
                    y += stage.taps[tap] * (idx >= 0 ? signal[(size_t) idx] : 0.0);
                }
                kept.push_back (y);
            }
            signal = kept;
        }

        ASSERT_EQ (outputs.size(), signal.size());
        for (size_t k = 0; k < outputs.size(); ++k)
            EXPECT_NEAR (outputs[k].value, (float) signal[k], 1e-6f) << "output " << k;
    }
}

TEST (SignalPath, HandsOverFramesAndDropsThoseThatArriveWhileOneIsReady)
{
    TunerAnalysis analysis;
    analysis.setSampleRate (48000);
    CountingListener listener;
    analysis.signalPath.setFrameListener (&listener);
    auto& path = analysis.signalPath;

    // Three frames of 256 analysis samples, never released: one hand-off only.
    for (int i = 0; i < 3 * 256; ++i)
        path.processAnalysisSample (i < 256 ? 0.5f : 0.0f);
    EXPECT_EQ (listener.frames, 1);
    ASSERT_TRUE (path.isFrameReady());

    // The ready bank still holds the first frame (a constant 0.5, windowed).
    const auto& first = path.readyBins().front();
    EXPECT_NE (first.s1, 0.0L);
    const auto kept = first.s1;

    path.releaseFrame();
    for (int i = 0; i < 256; ++i)
        path.processAnalysisSample (0.0f);
    EXPECT_EQ (listener.frames, 2);
    EXPECT_NE (path.readyBins().front().s1, kept); // a silent frame replaced it
    EXPECT_EQ (path.readyBins().front().s1, 0.0L);
}

TEST (SignalPath, SwitchingTheSpectrumOnKeepsBanksAndBuffersPaired)
{
    // Frame k is a constant k: each pass must see a louder frame than the last,
    // in its bank and in its FFT buffer alike, however often the spectrum is
    // switched in between.
    TunerAnalysis analysis;
    analysis.setSampleRate (48000);
    CountingListener listener;
    auto& path = analysis.signalPath;
    path.setFrameListener (&listener);

    long double lastPower = -1;
    double lastSample = -1;
    for (int frame = 1; frame <= 8; ++frame)
    {
        if (frame == 3 || frame == 4 || frame == 6)
            analysis.setSpectrumEnabled (true);
        for (int i = 0; i < 256; ++i)
            path.processAnalysisSample ((float) frame);
        ASSERT_TRUE (path.isFrameReady()) << frame;

        auto& bin = path.readyBins().front();
        const long double power = bin.s1 * bin.s1 + bin.s2 * bin.s2 - bin.coefficient * bin.s1 * bin.s2;
        EXPECT_GT (power, lastPower) << "frame " << frame;
        lastPower = power;
        if (auto* fft = path.fftReadBuffer())
        {
            EXPECT_GT (fft[256], lastSample) << "frame " << frame; // the window's middle
            lastSample = fft[256];
        }
        path.releaseFrame();
    }
}

TEST (SignalPath, FillsTheFftFrameWithWindowedSamplesRoundedToFloat)
{
    TunerAnalysis analysis;
    analysis.setSampleRate (48000);
    analysis.setFftOrder (5);
    analysis.setSpectrumEnabled (true);
    auto& path = analysis.signalPath;

    const double x = 0.1; // not exact in float
    for (int i = 0; i < 32; ++i)
        path.processAnalysisSample ((float) x);

    ASSERT_TRUE (path.isFrameReady());
    const double* frame = path.fftReadBuffer();
    ASSERT_NE (frame, nullptr);
    const auto& window = path.getAnalysisWindow();
    for (int i = 0; i < 32; ++i)
    {
        EXPECT_EQ (frame[2 * i], (double) (float) ((double) (float) x * window[(size_t) i]));
        EXPECT_EQ (frame[2 * i + 1], 0.0);
    }
    EXPECT_EQ (window.front(), 0.0);
    EXPECT_NEAR (window[15], std::pow (std::sin (M_PI * 15 / 31), 2), 1e-15);

    // The impulse test mode feeds the samples unwindowed.
    path.releaseFrame();
    path.impulseTestMode = true;
    for (int i = 0; i < 32; ++i)
        path.processAnalysisSample (i == 0 ? 1.0f : 0.0f);
    EXPECT_EQ (path.fftReadBuffer()[0], 1.0);
    EXPECT_TRUE (path.injectImpulse.load());
}

namespace
{
/** What the signal path hands a recording: every analysis sample and the frame ends. */
struct RecordingSink : SignalPath::AnalysisSampleSink
{
    std::vector<float> samples;
    std::vector<size_t> frameEnds;
    void analysisSample (float y) noexcept override { samples.push_back (y); }
    void frameCompleted() noexcept override { frameEnds.push_back (samples.size()); }
};

/** Amplitude of the `hz` component of `x` (sampled at `rate`), Hann-windowed so
    that a strong neighbour does not leak into it. */
double amplitudeAt (const std::vector<float>& x, double hz, double rate)
{
    double re = 0.0, im = 0.0, windowSum = 0.0;
    const size_t n = x.size();
    for (size_t i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * M_PI * (double) i / (double) (n - 1));
        re += w * x[i] * std::cos (2.0 * M_PI * hz * (double) i / rate);
        im -= w * x[i] * std::sin (2.0 * M_PI * hz * (double) i / rate);
        windowSum += w;
    }
    return 2.0 * std::hypot (re, im) / windowSum;
}

double rms (const float* x, size_t n)
{
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / (double) n);
}
} // namespace

TEST (SignalPath, HandsTheRecordingTheSteadyHumFreeSignalNotTheWindowedFrame)
{
    // G3 at 0.25 plus 50 Hz mains hum (50, 100 and 150 Hz) peaking at 0.5, with
    // the notch on: the recording gets the tone, steady across frame ends, and
    // no hum; the analysis still gets its windowed frames.
    constexpr int deviceRate = 48000;
    constexpr double toneHz = 196.0, toneAmplitude = 0.25;
    auto input = corvane::test::sine (toneHz, deviceRate, 8.0, toneAmplitude);
    corvane::test::mixInto (input, corvane::test::hum (50.0, deviceRate, 8.0, 20.0 * std::log10 (0.5)));

    TunerAnalysis analysis;
    analysis.setSampleRate (deviceRate);
    analysis.setSpectrumEnabled (true);
    auto& path = analysis.signalPath;
    path.use60HzFilter = false;
    ASSERT_TRUE (path.selectHumFilter (deviceRate));
    path.humFilterOn = true;
    RecordingSink sink;
    sink.samples.reserve (8 * 800);
    path.setAnalysisSampleSink (&sink);

    for (size_t start = 0; start < input.size(); start += 512)
    {
        path.processBlock (input.data() + start, (int) std::min<size_t> (512, input.size() - start));
        path.releaseFrame(); // the analysis keeps up
    }

    const double rate = path.getAnalysisRate();
    const size_t frame = (size_t) path.getFftSize();
    ASSERT_NEAR ((double) sink.samples.size(), 8.0 * rate, 2.0);
    ASSERT_GE (sink.frameEnds.size(), 20u);

    // After two seconds of settling: the tone at its level, the hum gone.
    const std::vector<float> settled (sink.samples.begin() + (long) (2 * rate), sink.samples.end());
    const double gainAtTone = amplitudeAt (settled, toneHz, rate) / toneAmplitude;
    EXPECT_GT (gainAtTone, 0.8);
    EXPECT_LT (gainAtTone, 1.2);
    for (double humHz : { 50.0, 100.0, 150.0 })
        EXPECT_LT (amplitudeAt (settled, humHz, rate), 0.01 * toneAmplitude) << humHz << " Hz";

    // Steady: every quarter of every settled frame, the ends included, carries
    // the same level (a windowed frame fades to nothing at both ends).
    const double level = rms (settled.data(), settled.size());
    double worst = 0.0;
    size_t worstEnd = 0, worstQuarter = 0, quartersSeen = 0;
    for (size_t end : sink.frameEnds)
    {
        if (end < (size_t) (2 * rate) + frame)
            continue;
        for (size_t quarter = 0; quarter < 4; ++quarter, ++quartersSeen)
        {
            const double deviation = std::abs (rms (sink.samples.data() + end - frame + quarter * frame / 4, frame / 4) / level - 1.0);
            if (deviation > worst)
                std::tie (worst, worstEnd, worstQuarter) = std::make_tuple (deviation, end, quarter);
        }
    }
    EXPECT_GE (quartersSeen, 60u);
    EXPECT_LT (worst, 0.1) << "quarter " << worstQuarter << " of the frame ending at sample " << worstEnd;
}

TEST (SignalPath, RefusesUnsupportedRatesAndKeepsItsConfiguration)
{
    TunerAnalysis analysis;
    ASSERT_TRUE (analysis.setSampleRate (44100));
    EXPECT_FALSE (analysis.setSampleRate (22050));
    EXPECT_EQ (analysis.signalPath.getAnalysisRate(), 882.0);
    EXPECT_EQ (analysis.signalPath.getDecimationFactor(), 50);
    EXPECT_EQ (analysis.signalPath.getDecimator().getNumStages(), findRateConfig (44100)->bandPass->numStages);
}

TEST (TunerAnalysis, DerivesTheFrequencyScaleFromRateAndOrder)
{
    TunerAnalysis analysis;
    analysis.setSampleRate (48000);
    const auto& s = analysis.scale;
    EXPECT_EQ ((double) s.hzPerBin, 2.9296875);
    EXPECT_EQ (s.lowestShownBin, 24);
    EXPECT_EQ (s.highestShownBin, 117);
    EXPECT_FLOAT_EQ (s.pixelsPerBin, 770.0f / 93.0f);
    EXPECT_EQ (s.twoHzPerBin, 5.0f);

    analysis.setFftOrder (11);
    EXPECT_NEAR ((double) s.hzPerBin, 0.3662109375, 1e-12);
    EXPECT_NEAR (s.binsPerHz, 2.7307, 1e-4);
    EXPECT_EQ (s.twoHzPerBin, 0.0f);
    EXPECT_EQ (s.lowestShownBin, 188);
    EXPECT_EQ (s.highestShownBin, 937);

    // The range is refused when it is empty or beyond half the analysis rate.
    EXPECT_FALSE (analysis.setShownFrequencyRange (100, 100));
    EXPECT_FALSE (analysis.setShownFrequencyRange (69, 376));
    EXPECT_TRUE (analysis.setShownFrequencyRange (60, 375));
    EXPECT_EQ (s.lowestShownHz, 60);
    EXPECT_EQ ((double) s.pixelsPerHz, (double) (770.0L / 315.0L));
}

TEST (TunerAnalysis, UnknownFftOrderLeavesTheSpectrumOff)
{
    TunerAnalysis analysis;
    analysis.setSampleRate (48000);
    analysis.setFftOrder (0); // the factory knows orders 1..26 only
    EXPECT_THROW (analysis.setSpectrumEnabled (true), FftFactoryError);
    EXPECT_FALSE (analysis.signalPath.isSpectrumEnabled());
    EXPECT_FALSE (analysis.fftStage.exists());
    EXPECT_EQ (analysis.signalPath.fftReadBuffer(), nullptr);

    // Changing the order while the spectrum is on re-creates only the transform.
    analysis.setFftOrder (6);
    analysis.setSpectrumEnabled (true);
    analysis.setFftOrder (9);
    EXPECT_TRUE (analysis.fftStage.exists());
    EXPECT_TRUE (analysis.signalPath.isSpectrumEnabled());
    EXPECT_EQ (analysis.signalPath.getFftSize(), 512);
    EXPECT_EQ (analysis.scale.lowestShownBin, (int) roundl (69 / (750.0L / 512)));
}
