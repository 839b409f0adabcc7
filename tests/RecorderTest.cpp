// The recorder: gain, the WAV files of both sources, the private temporary
// folder, failed starts and saves, and stopping the filtered feed under load.

#include "engine/TunerDeviceManager.h"
#include "recorder/AudioRecorderControl.h"
#include "ui/RecordingSaveDialog.h"
#include "recorder/FilteredRecordingFeed.h"
#include "ui/UserAlerts.h"
#include "FakeAudioDevice.h"
#include "MessageLoop.h"
#include "NoDeviceManager.h"
#include "PrivateJackServer.h"
#include "TestFolders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using corvane::test::FakeAudioDevice;
using corvane::test::pumpUntil;
using corvane::test::TempFolder;

namespace
{
// One step of a 16-bit sample, about 0.00003. The tolerances below are multiples of it, since the
// files hold 16-bit values and cannot give back the floats that were fed in exactly.
constexpr float lsb = 1.0f / 32768.0f;

// What a test reads back from a WAV file. The defaults are the failing answers: if the file could
// not be opened, valid stays false, the rate stays 0 and floatingPoint stays true, so a check for
// 16-bit integer samples cannot pass by accident.
struct WavContents
{
    bool valid = false;
    double sampleRate = 0.0;
    unsigned int channels = 0;
    unsigned int bitsPerSample = 0;
    bool floatingPoint = true;
    std::vector<float> samples;
};

// Reads the whole file through JUCE's own WAV reader rather than the recorder's code, so a fault
// in the header shows up here. A file that is not a readable WAV comes back with valid false,
// which callers assert before they look at the rest.
WavContents readWav (const juce::File& file)
{
    WavContents contents;
    juce::WavAudioFormat wav;
    // The reader takes over the released stream, and the last argument has the stream deleted if
    // no reader can be made, so neither outcome leaks it.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return contents;
    contents.valid = true;
    contents.sampleRate = reader->sampleRate;
    contents.channels = reader->numChannels;
    contents.bitsPerSample = reader->bitsPerSample;
    contents.floatingPoint = reader->usesFloatingPointData;
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, true);
    // Copies the first channel and drops the others; tests that care about mono check the channel
    // count separately.
    contents.samples.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
    return contents;
}

// A sine, not a straight ramp: 0.05 radians a sample gives a period of about 126 samples and a
// peak of `scale`. Neighbouring samples differ by far more than the tolerance over most of the
// period, so a lost, doubled or shifted block is noticed.
std::vector<float> ramp (int n, float scale = 0.5f)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = scale * std::sin (0.05f * (float) i);
    return x;
}

// Compares length first, then each sample within one and a half 16-bit steps. The margin covers
// rounding and full scale: 1.0 has no 16-bit value, the nearest is 32767/32768, one step lower. A
// failed ASSERT leaves this helper but not the calling test, which runs on.
void expectSamplesNear (const std::vector<float>& written, const std::vector<float>& expected)
{
    ASSERT_EQ (written.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_NEAR (written[i], expected[i], 1.5f * lsb) << "sample " << i;
}

// Uses lstat, which reports on a symbolic link itself; stat would follow the link and call it a
// regular file when its target is one.
bool isRegularFileNotLink (const juce::File& file)
{
    struct stat st
    {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &st) == 0 && S_ISREG (st.st_mode);
}

/** A control on a private folder of its own, with the save dialog answered by the
    test and the warnings it gives caught on the program's warning path. */
struct Recording
{
    // The chooser passed to the control opens nothing: it notes the proposed file and keeps the
    // callback, so the dialog counts as open until the test calls answer(). Both lambdas capture
    // this, so a Recording must stay where it was built.
    Recording()
        : control (
              std::make_shared<AudioRecorderControl> (home / "private",
                                                      [this] (const juce::File& proposed, std::function<void (const juce::File&)> closed) {
                                                          proposals.add (proposed);
                                                          pendingAnswer = std::move (closed);
                                                      }))
    {
        control->onWarning = corvane::alerts::showWarning; // as the Sound Control tab tells the user
        corvane::alerts::setHandler ([this] (const corvane::alerts::Request& request) {
            warnings.add (request.title + "|" + request.message);
            warningButtons.addArray (request.buttons);
            return 0;
        });
    }
    // The handler installed by the constructor points into this object and is shared by the
    // program, so it has to go before the string arrays it fills are destroyed.
    ~Recording() { corvane::alerts::setHandler ({}); }

    AudioRecorder& recorder() { return control->getRecorder(); }

    // The fake device lives just for this call, so the recorder has to take the rate and block
    // size from it before returning. Later blocks come through feedRaw without any device.
    void startDevice (double rate, int blockSize = 512)
    {
        FakeAudioDevice device (rate, blockSize);
        recorder().audioDeviceAboutToStart (&device);
    }

    // Plays the audio callback on the test's own thread with one input channel and no outputs. The
    // whole vector is one block, whatever size startDevice announced: recordAndStop with 2000
    // samples delivers 2000 at once after announcing 512.
    void feedRaw (const std::vector<float>& block)
    {
        const float* inputs[] = { block.data() };
        recorder().audioDeviceIOCallback (inputs, 1, nullptr, 0, (int) block.size());
    }

    /** The dialog's answer (an empty File: cancelled). */
    void answer (const juce::File& chosen)
    {
        ASSERT_TRUE (pendingAnswer != nullptr) << "no save dialog was offered";
        // The callback is moved out and the member cleared before the call, so an answer stored by
        // a further dialog during the call would not be wiped, and answering the same dialog twice
        // fails the assertion above.
        auto closed = std::move (pendingAnswer);
        pendingAnswer = nullptr;
        closed (chosen);
    }

    /** Records `samples` at 48 kHz with gain 1 and stops (dialog pending). */
    void recordAndStop (const std::vector<float>& samples)
    {
        startDevice (48000.0);
        recorder().autoGain = false;
        recorder().recordingGain = 1.0f;
        ASSERT_TRUE (control->startRecording().wasOk());
        feedRaw (samples);
        ASSERT_TRUE (control->stopRecording());
    }

    // Declared first and so destroyed last: the control, declared at the end, is gone before its
    // folder is removed. The constructor relies on the same order, as it builds the control from a
    // path inside home.
    TempFolder home;
    juce::Array<juce::File> proposals;
    std::function<void (const juce::File&)> pendingAnswer;
    juce::StringArray warnings, warningButtons;
    std::shared_ptr<AudioRecorderControl> control;
};
} // namespace

// ---------------------------------------------------------------------------
// Gain

TEST (Recorder, AppliesTheFixedOrAutomaticGainBeforeWriting)
{
    // `gain` is the value set before the take and gainAfterwards the one the recorder must hold at
    // its end; with automatic gain the two differ once a block with sound has passed.
    struct Case
    {
        const char* what;
        bool autoGain;
        float gain;
        std::vector<std::vector<float>> blocks;
        std::vector<float> written;
        float gainAfterwards;
    };
    // Automatic gain brings each block's peak to full scale, 1 divided by the peak. In the second
    // case the first block peaks at 0.25 and gets gain 4, so 0.125 becomes 0.5; the next peaks at
    // 0.5 and gets gain 2, so 0.1 becomes 0.2. A silent block has no peak to divide by, so the
    // gain of 3 must survive it.
    const Case cases[] = {
        { "automatic gain: a block peaking at 0.25 is written with gain 4",
          true,
          0.0f,
          { { 0.25f, -0.125f, 0.05f, 0.0f } },
          { 1.0f, -0.5f, 0.2f, 0.0f },
          4.0f },
        { "automatic gain: each block gets its own gain",
          true,
          0.0f,
          { { 0.25f, 0.125f }, { -0.5f, 0.1f } },
          { 1.0f, 0.5f, -1.0f, 0.2f },
          2.0f },
        { "automatic gain: a silent block stays silent, the last gain is kept",
          true,
          3.0f,
          { { 0.0f, 0.0f, 0.0f } },
          { 0.0f, 0.0f, 0.0f },
          3.0f },
        { "fixed gain 2: 0.3 is written as 0.6", false, 2.0f, { { 0.3f, -0.3f, 0.1f } }, { 0.6f, -0.6f, 0.2f }, 2.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Recording r;
        r.startDevice (48000.0);
        r.recorder().autoGain = c.autoGain;
        r.recorder().recordingGain = c.gain;
        ASSERT_TRUE (r.control->startRecording().wasOk());
        for (const auto& block : c.blocks)
            r.feedRaw (block);
        // Ends the take without going through the save step, so the file can be read at its
        // temporary path. The file has to be closed first, as its samples and header are complete
        // only then.
        r.control->closeRecording();

        const auto wav = readWav (r.control->getTemporaryFile());
        ASSERT_TRUE (wav.valid);
        expectSamplesNear (wav.samples, c.written);
        EXPECT_FLOAT_EQ (r.recorder().recordingGain.load(), c.gainAfterwards);
    }
}

// ---------------------------------------------------------------------------
// The raw source

TEST (Recorder, RawRecordingIsMono16BitAtTheDeviceRateAndPlaysNothing)
{
    Recording r;
    r.startDevice (48000.0, 512);
    r.recorder().autoGain = false;
    r.recorder().recordingGain = 1.0f;
    ASSERT_TRUE (r.control->startRecording().wasOk());

    // 20 blocks of 512 make 10240 samples; the block without input further down adds 512 zeros, so
    // the file must hold 10752.
    const auto signal = ramp (20 * 512);
    std::vector<float> out0 (512), out1 (512);
    for (int b = 0; b < 20; ++b)
    {
        // The outputs are loaded with a non-zero value before each callback, so the zeros checked
        // afterwards must have been written by the recorder and cannot be left over from the block
        // before.
        std::fill (out0.begin(), out0.end(), 0.7f);
        std::fill (out1.begin(), out1.end(), -0.7f);
        const float* inputs[] = { signal.data() + b * 512 };
        float* outputs[] = { out0.data(), out1.data() };
        r.recorder().audioDeviceIOCallback (inputs, 1, outputs, 2, 512);
        ASSERT_TRUE (std::all_of (out0.begin(), out0.end(), [] (float v) { return v == 0.0f; })) << "block " << b;
        ASSERT_TRUE (std::all_of (out1.begin(), out1.end(), [] (float v) { return v == 0.0f; })) << "block " << b;
    }

    // A block that comes without input (nothing connected to the input port) is
    // recorded as silence of its length; the outputs are still cleared.
    std::fill (out0.begin(), out0.end(), 0.7f);
    float* outputs[] = { out0.data() };
    // No input pointer and no input channels, yet a length of 512: the recorder must take the
    // length from the sample count and must not touch the null pointer.
    r.recorder().audioDeviceIOCallback (nullptr, 0, outputs, 1, 512);
    EXPECT_TRUE (std::all_of (out0.begin(), out0.end(), [] (float v) { return v == 0.0f; }));

    r.control->closeRecording();
    const auto wav = readWav (r.control->getTemporaryFile());
    ASSERT_TRUE (wav.valid);
    EXPECT_EQ (wav.sampleRate, 48000.0);
    EXPECT_EQ (wav.channels, 1u);
    EXPECT_EQ (wav.bitsPerSample, 16u);
    EXPECT_FALSE (wav.floatingPoint);
    auto expected = signal;
    expected.insert (expected.end(), 512, 0.0f);
    expectSamplesNear (wav.samples, expected);
}

TEST (Recorder, RecordsFromTheJackDeviceItIsAttachedTo)
{
    if (std::getenv ("JACK_DEFAULT_SERVER") == nullptr)
        GTEST_SKIP() << "needs the JACK dummy server that ./corvane.sh test starts";

    auto manager = std::make_shared<corvane::TunerDeviceManager>();
    // JUCE returns an error text here, so an empty string means the device was opened with one
    // input and one output.
    ASSERT_TRUE (manager->initialise (1, 1, nullptr, true).isEmpty());
    ASSERT_NE (manager->getCurrentAudioDevice(), nullptr);

    Recording r;
    r.control->attachToDevice (manager);
    EXPECT_TRUE (r.control->isOnDevice());
    EXPECT_EQ (r.recorder().getSampleRate(), 48000.0);
    EXPECT_EQ (r.recorder().getScaledBlockLength(), manager->getCurrentAudioDevice()->getCurrentBufferSizeSamples());

    // The gain is left as it is, because this test checks format and length and not the sample
    // values.
    ASSERT_TRUE (r.control->startRecording().wasOk());
    const auto file = r.control->getTemporaryFile();
    // The stream writes in blocks of 32 KiB: wait until the first two have reached the disk.
    ASSERT_TRUE (pumpUntil ([&] { return file.getSize() > 65536; }, 10000));
    r.control->closeRecording();

    const auto wav = readWav (file);
    ASSERT_TRUE (wav.valid);
    EXPECT_EQ (wav.sampleRate, 48000.0);
    EXPECT_EQ (wav.channels, 1u);
    EXPECT_EQ (wav.bitsPerSample, 16u);
    // Two blocks of 32 KiB are 65536 bytes, and at 2 bytes for a mono 16-bit sample that is 32768
    // samples.
    EXPECT_GE (wav.samples.size(), 32768u);

    r.control->detachFromDevice();
    EXPECT_FALSE (r.control->isOnDevice());
    // A rate of 0 stands for a recorder with no source. Starting a recording in that state is
    // refused, as ARecordingThatCannotStartSaysWhy checks.
    EXPECT_EQ (r.recorder().getSampleRate(), 0.0);
    manager->closeAudioDevice();
}

namespace
{
/** Counts the samples of the device's blocks, as a second callback of the manager. */
struct SampleCounter : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const*, int, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        samples += numSamples;
    }
    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}
    // Atomic because the device's audio thread adds to it while the test thread reads it to time
    // its steps.
    std::atomic<long> samples { 0 };
};

// `action` is the name of the JACK command to run, followed by the source port and then the input
// port. The result says whether the command succeeded, not that the device has noticed the change,
// so callers go on to poll the active channels.
bool jackPorts (const char* action, const juce::String& from, const juce::String& to)
{
    return corvane::test::succeeds (juce::StringArray { action, from, to });
}
} // namespace

TEST (Recorder, ARawTakeKeepsTimeWhileTheInputIsDisconnected)
{
    // The player feeding Corvane:in_1 restarts during a take: the input port is
    // unplugged for a while (the device then delivers its blocks without an
    // input channel) and plugged in again. The take goes on through the gap as
    // silence, so it is as long as the time between Start and Stop; a take
    // made entirely in the gap is silence of its length, not an empty file.
    if (std::getenv ("JACK_DEFAULT_SERVER") == nullptr)
        GTEST_SKIP() << "needs the JACK dummy server that ./corvane.sh test starts";

    auto manager = std::make_shared<corvane::TunerDeviceManager>();
    ASSERT_TRUE (manager->initialise (1, 1, nullptr, true).isEmpty());
    auto* device = manager->getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    const int block = device->getCurrentBufferSizeSamples();
    const auto source = juce::String ("system:capture_1");
    const auto input = juce::String ("Corvane:in_1");
    // An empty set of active input channels is how the device shows that its port is unplugged.
    // The lambda keeps the raw device pointer, which holds as long as the manager keeps this
    // device open.
    const auto inputConnected = [device] { return ! device->getActiveInputChannels().isZero(); };
    ASSERT_TRUE (pumpUntil (inputConnected)) << "the input is not connected to " << source;

    SampleCounter counter;
    // Added before the recorder is attached, so the counter is already running on the same device
    // when the first take begins and its readings can bound each take.
    manager->addAudioCallback (&counter);
    Recording r;
    r.control->attachToDevice (manager);
    r.recorder().autoGain = false;
    r.recorder().recordingGain = 1.0f;
    // Waits for audio to pass and not for wall time, so the gap is measured in the same unit as
    // the file. The target counts from the moment of the call; after 10 seconds without reaching
    // it the result is false.
    const auto waitSamples = [&] (long n) {
        const long target = counter.samples.load() + n;
        return pumpUntil ([&] { return counter.samples.load() >= target; }, 10000);
    };

    // The plain take comes first and ends with the port plugged in again, which is the state the
    // second round expects before it unplugs the port for its whole take.
    for (bool wholeTakeInTheGap : { false, true })
    {
        SCOPED_TRACE (wholeTakeInTheGap ? "the whole take in the gap" : "a gap inside the take");
        if (wholeTakeInTheGap)
        {
            ASSERT_TRUE (jackPorts ("jack_disconnect", source, input));
            ASSERT_TRUE (pumpUntil ([&] { return ! inputConnected(); }));
        }

        // The audio thread runs on while Start and Stop are handled: the take
        // lies between what passed from the end of Start to the beginning of
        // Stop and what passed from the beginning of Start to the end of Stop.
        const long startBegan = counter.samples.load();
        ASSERT_TRUE (r.control->startRecording().wasOk());
        const long startEnded = counter.samples.load();
        ASSERT_TRUE (waitSamples (10 * block));
        if (! wholeTakeInTheGap)
        {
            ASSERT_TRUE (jackPorts ("jack_disconnect", source, input));
            ASSERT_TRUE (pumpUntil ([&] { return ! inputConnected(); }));
            ASSERT_TRUE (waitSamples (20 * block)); // the player restarting
            ASSERT_TRUE (jackPorts ("jack_connect", source, input));
            ASSERT_TRUE (pumpUntil (inputConnected));
            ASSERT_TRUE (waitSamples (10 * block));
        }
        const long stopBegan = counter.samples.load();
        ASSERT_TRUE (r.control->stopRecording());
        const long stopEnded = counter.samples.load();

        const auto chosen = r.home / "take.wav";
        r.answer (chosen);
        const auto wav = readWav (chosen);
        ASSERT_TRUE (wav.valid);
        EXPECT_EQ (wav.sampleRate, 48000.0);
        // Start and Stop fall between the device's blocks: at most one block each way.
        const auto taken = (long) wav.samples.size();
        // As an example with blocks of 512: Start lasts from count 1000 to 1512 and Stop from
        // 12000 to 12512. The take must then hold at least 12000 - 1512 - 512 = 9976 samples and
        // at most 12512 - 1000 + 512 = 12024. Losing the gap of 20 blocks, 10240 samples, would
        // fall well below the lower bound.
        EXPECT_GE (taken, stopBegan - startEnded - block);
        EXPECT_LE (taken, stopEnded - startBegan + block);
        EXPECT_TRUE (std::all_of (wav.samples.begin(), wav.samples.end(), [] (float v) { return v == 0.0f; }))
            << "the dummy server's capture and the gap are both silence";

        if (wholeTakeInTheGap)
        {
            // Plugs the input in again, so the server's connection is left as the test found it.
            ASSERT_TRUE (jackPorts ("jack_connect", source, input));
        }
    }

    r.control->detachFromDevice();
    // The counter was declared after the manager and is destroyed before it, so it must be taken
    // off while the manager could still call it.
    manager->removeAudioCallback (&counter);
    manager->closeAudioDevice();
}

// ---------------------------------------------------------------------------
// The filtered source

TEST (Recorder, FilteredRecordingIsWrittenAtTheAnalysisRate)
{
    Recording r;
    // A manager without a device is enough here: the control only has to count as attached, so
    // that the feed's start can be seen to take it off again.
    auto manager = std::make_shared<corvane::test::NoDeviceManager>();
    r.control->attachToDevice (manager);
    ASSERT_TRUE (r.control->isOnDevice());

    corvane::FilteredRecordingFeed feed;
    feed.start (r.control, 256, 882.0);
    EXPECT_TRUE (feed.isActive());
    EXPECT_FALSE (r.control->isOnDevice()) << "the filtered source takes the recorder off the device";
    EXPECT_EQ (r.recorder().getSampleRate(), 882.0);
    // An ASSERT, because the next lines use the pointer and would crash on null.
    ASSERT_NE (feed.getThread(), nullptr);
    EXPECT_EQ (feed.getThread()->getThreadName(), "Filtered Audio Recording Control Thread");
    EXPECT_TRUE (feed.getThread()->isThreadRunning());
    EXPECT_EQ (r.recorder().getWriterThreadName(), "Audio Recorder Thread");
    EXPECT_TRUE (r.recorder().isWriterThreadRunning());

    r.recorder().autoGain = false;
    r.recorder().recordingGain = 1.0f;
    ASSERT_TRUE (r.control->startRecording().wasOk());

    // Five analysis frames, then part of a sixth that stop() must not lose.
    const auto signal = ramp (5 * 256 + 100);
    for (size_t i = 0; i < signal.size(); ++i)
    {
        feed.pushSample (signal[i]);
        if ((i + 1) % 256 == 0)
        {
            feed.frameEnded();
            // Waiting for the writer after each frame keeps the hand-off from filling up, so the
            // test can demand that no block is dropped and that all samples reach the file.
            ASSERT_TRUE (pumpUntil ([&] { return feed.getThread()->getPendingBlocks() == 0; }));
        }
    }
    EXPECT_EQ (feed.getThread()->getDroppedBlocks(), 0);
    // The last 100 of the 1380 samples have had no frame end, so they are still in an unfinished
    // block. stop() has to pass them on while the recording is open, which is why it comes before
    // closeRecording().
    feed.stop();
    EXPECT_FALSE (feed.isActive());
    EXPECT_EQ (feed.getThread(), nullptr);
    EXPECT_EQ (r.recorder().getSampleRate(), 0.0);

    r.control->closeRecording();
    const auto wav = readWav (r.control->getTemporaryFile());
    ASSERT_TRUE (wav.valid);
    EXPECT_EQ (wav.sampleRate, 882.0);
    EXPECT_EQ (wav.channels, 1u);
    EXPECT_EQ (wav.bitsPerSample, 16u);
    EXPECT_FALSE (wav.floatingPoint);
    expectSamplesNear (wav.samples, signal);

    // Samples pushed while the feed is stopped go nowhere.
    feed.pushSample (0.5f);
    // The feed has no thread any more at this point; both calls must return without using one.
    feed.frameEnded();
}

// Start and Stop have to cut the block that is being filled. Each case pushes a lead-in, the take
// and a tail through one running feed, and the file must equal the take alone, sample for sample.
TEST (Recorder, AFilteredTakeHoldsExactlyTheSoundBetweenStartAndStop)
{
    // The signal path runs all the time and hands the feed a block at every
    // frame end (256 samples, a third of a second at 750 Hz); Start and Stop
    // fall anywhere inside a frame. What was played before Start stays out,
    // and the sound up to Stop is in the file, even when the take is shorter
    // than one frame.
    struct Case
    {
        const char* what;
        int before, take;
    };
    // Counted from the first sample, with frame ends at multiples of 256: the first take runs from
    // 100 to 250 and meets no frame end, the second from 300 to 1000 and crosses those at 512 and
    // 768, the third from 256 to 768 and begins and ends exactly on one.
    const Case cases[] = {
        { "a take shorter than one frame", 100, 150 },
        { "a take over several frame ends", 300, 700 },
        { "a take from a frame end to a frame end", 256, 512 },
    };
    constexpr int frame = 256;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Recording r;
        r.recorder().autoGain = false;
        r.recorder().recordingGain = 1.0f;
        corvane::FilteredRecordingFeed feed;
        feed.start (r.control, frame, 750.0);

        long pushed = 0;
        // The count runs on through all three calls, so frame ends keep their places however Start
        // and Stop divide the samples. Counting afresh for each call would line every take up with
        // a frame and test nothing.
        const auto push = [&] (const std::vector<float>& samples) {
            for (float x : samples)
            {
                feed.pushSample (x);
                if (++pushed % frame == 0)
                    feed.frameEnded();
            }
        };
        // 0.75 lies outside the take's range of -0.5 to 0.5, and the tail uses -0.75, so a stray
        // sample at either end is plain to see and its sign tells which side it came from.
        push (std::vector<float> ((size_t) c.before, 0.75f)); // before Start: not wanted
        ASSERT_TRUE (r.control->startRecording().wasOk());
        const auto take = ramp (c.take, 0.5f);
        push (take);
        ASSERT_TRUE (r.control->stopRecording());
        push (std::vector<float> (100, -0.75f)); // after Stop: not wanted either

        const auto chosen = r.home / "take.wav";
        r.answer (chosen);
        const auto wav = readWav (chosen);
        ASSERT_TRUE (wav.valid);
        EXPECT_EQ (wav.sampleRate, 750.0);
        expectSamplesNear (wav.samples, take);
        feed.stop();
    }
}

TEST (Recorder, AFullHandOffDropsTheNewBlockAndKeepsTheWaitingOnes)
{
    Recording r;
    // Sets the rate and block length directly, without a feed, so that the test can own the
    // hand-off thread and decide when it starts. The length of 4 must match the thread's below.
    r.recorder().prepareForFilteredSource (750.0, 4);
    r.recorder().autoGain = false;
    r.recorder().recordingGain = 1.0f;
    ASSERT_TRUE (r.control->startRecording().wasOk());

    // With nobody taking blocks, the hand-off holds numBlocks - 1 of them. The number pushed must
    // be larger than that, or nothing would be dropped.
    constexpr int blocksPushed = 20, kept = audioRecorderThread::numBlocks - 1;
    {
        // The scope ends the thread before closeRecording(), so nothing is still writing when the
        // file is closed.
        audioRecorderThread thread (r.control, 4); // not started: it takes no block yet
        // Each block has its own level, 0.01 for the first and 0.20 for the last, so the file
        // shows which blocks were kept and in which order. Four samples fill a block, and
        // pushSample hands it over without a frame end.
        for (int b = 0; b < blocksPushed; ++b)
            for (int i = 0; i < 4; ++i)
                thread.pushSample (0.01f * (float) (b + 1));
        EXPECT_EQ (thread.getPendingBlocks(), kept);
        EXPECT_EQ (thread.getDroppedBlocks(), blocksPushed - kept);

        // The thread starts late and must find the waiting blocks undamaged; a hand-off that
        // overwrote the oldest ones would give higher levels at the start of the file.
        thread.startThread();
        ASSERT_TRUE (pumpUntil ([&] { return thread.getPendingBlocks() == 0; }));
    }
    r.control->closeRecording();

    // The blocks that waited are written as they were, in order.
    std::vector<float> expected;
    for (int b = 0; b < kept; ++b)
        expected.insert (expected.end(), 4, 0.01f * (float) (b + 1));
    expectSamplesNear (readWav (r.control->getTemporaryFile()).samples, expected);
}

TEST (Recorder, StoppingTheFeedWhileTheAudioThreadPushesIsSafe)
{
    // Another thread plays the audio thread: it pushes analysis samples and ends
    // a frame every 64 of them, without pause, for the whole test. The feed is
    // started and stopped a thousand times meanwhile, with frame lengths that
    // change, while a recording runs. Stopping must never free what the pusher
    // is using (AddressSanitizer watches the sanitizer build).
    Recording r;
    r.recorder().autoGain = false;
    r.recorder().recordingGain = 1.0f;

    corvane::FilteredRecordingFeed feed;
    // The feed starts before the recording because it gives the recorder its rate, without which
    // startRecording would fail.
    feed.start (r.control, 64, 750.0);
    ASSERT_TRUE (r.control->startRecording().wasOk());

    std::atomic<bool> running { true };
    std::atomic<long> pushed { 0 };
    std::thread audio ([&] {
        long n = 0;
        while (running.load (std::memory_order_relaxed))
        {
            feed.pushSample (0.25f);
            // A frame ends every 64 samples whatever length the feed was started with, so blocks
            // are cut short at lengths such as 1024 and fill up between frame ends at 32.
            if (++n % 64 == 0)
                feed.frameEnded();
            pushed.store (n, std::memory_order_relaxed);
        }
    });

    // Changing the length from cycle to cycle makes each restart need buffers of another size, so
    // a pusher still holding the old ones would run past them or use freed memory. The loop's `%
    // 6` must match the number of entries.
    const int sizes[] = { 64, 128, 256, 512, 1024, 32 };
    for (int cycle = 0; cycle < 1000; ++cycle)
    {
        // In the first cycle the feed is already running, so this call also covers a start without
        // a stop before it.
        feed.start (r.control, sizes[cycle % 6], 750.0);
        ASSERT_TRUE (feed.isActive());
        // The wait that follows lets 200 more samples through, which contain at least three frame
        // ends at one every 64, so both calls of the pusher run against each feed.
        const long before = pushed.load();
        // Let the pusher get in before the next stop, so every cycle overlaps it.
        while (pushed.load() < before + 200)
            std::this_thread::yield();
        feed.stop();
        ASSERT_FALSE (feed.isActive());
    }
    running = false;
    // The pusher must be finished before the feed, which it uses by reference, goes out of scope.
    audio.join();

    r.control->closeRecording();
    const auto wav = readWav (r.control->getTemporaryFile());
    ASSERT_TRUE (wav.valid);
    // The pusher outruns the writer, so blocks are dropped; what arrives is intact.
    EXPECT_FALSE (wav.samples.empty());
    EXPECT_TRUE (std::all_of (wav.samples.begin(), wav.samples.end(), [] (float v) { return std::abs (v - 0.25f) < 2 * lsb; }))
        << "every recorded sample is one the pusher wrote";
}

// ---------------------------------------------------------------------------
// The private temporary folder

TEST (RecordingFiles, ThePrivateFolderIsMadeForTheUserAlone)
{
    TempFolder home;
    const auto folder = home / "corvane-private";
    ASSERT_TRUE (corvane::recording::preparePrivateFolder (folder).wasOk());

    struct stat st
    {};
    // lstat rather than stat, so that a link to a suitable folder would not pass for the folder
    // itself.
    ASSERT_EQ (::lstat (folder.getFullPathName().toRawUTF8(), &st), 0);
    EXPECT_TRUE (S_ISDIR (st.st_mode));
    EXPECT_EQ (st.st_mode & 0777, 0700u);
    EXPECT_EQ (st.st_uid, ::geteuid());

    // The program's default: in the system's temporary folder, named for the user.
    EXPECT_EQ (corvane::recording::defaultPrivateFolder(),
               juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("corvane-" + juce::String ((int) ::geteuid())));
}

// Each case puts something unfit at the folder's path. The folder check must refuse it with the
// stated reason, and a recording started there must fail with the path in its message and leave no
// file behind.
TEST (RecordingFiles, AnUnsafeFolderIsRefusedAndNotFollowed)
{
    struct Case
    {
        const char* what;
        std::function<void (const juce::File& folder, const juce::File& elsewhere)> make;
        const char* reason;
        bool needsRoot;
    };
    // The cases with open permissions call chmod after mkdir because the process's umask takes
    // bits away from the mode given to mkdir; chmod sets the mode exactly. Mode 710 is the
    // narrowest of them: the group can pass through but not list the folder, and that too is
    // refused.
    const Case cases[] = {
        { "a link to a folder",
          [] (const juce::File& f, const juce::File& elsewhere) {
              // The link leads to an ordinary folder that could be written to, so the refusal has
              // to come from the link itself.
              ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), f.getFullPathName().toRawUTF8()), 0);
          },
          "symbolic link", false },
        { "a folder others may enter",
          [] (const juce::File& f, const juce::File&) {
              ::mkdir (f.getFullPathName().toRawUTF8(), 0700);
              ::chmod (f.getFullPathName().toRawUTF8(), 0755);
          },
          "other users may enter it (mode 755)", false },
        { "a folder its group may enter",
          [] (const juce::File& f, const juce::File&) {
              ::mkdir (f.getFullPathName().toRawUTF8(), 0700);
              ::chmod (f.getFullPathName().toRawUTF8(), 0750);
          },
          "other users may enter it (mode 750)", false },
        { "a folder its group may pass through",
          [] (const juce::File& f, const juce::File&) {
              ::mkdir (f.getFullPathName().toRawUTF8(), 0700);
              ::chmod (f.getFullPathName().toRawUTF8(), 0710);
          },
          "other users may enter it (mode 710)", false },
        { "a regular file", [] (const juce::File& f, const juce::File&) { f.replaceWithText ("x"); }, "not a folder", false },
        { "another user's folder",
          [] (const juce::File& f, const juce::File&) {
              ::mkdir (f.getFullPathName().toRawUTF8(), 0700);
              ASSERT_EQ (::chown (f.getFullPathName().toRawUTF8(), 65534, 65534), 0);
          },
          "another user", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (c.needsRoot && ::geteuid() != 0)
            continue; // only root can give a folder away

        TempFolder home;
        const auto folder = home / "private";
        const auto elsewhere = home / "elsewhere";
        elsewhere.createDirectory();
        c.make (folder, elsewhere);

        const auto prepared = corvane::recording::preparePrivateFolder (folder);
        EXPECT_TRUE (prepared.failed());
        EXPECT_TRUE (prepared.getErrorMessage().contains (c.reason)) << prepared.getErrorMessage();

        AudioRecorderControl control (folder, [] (const juce::File&, std::function<void (const juce::File&)>) {});
        FakeAudioDevice device (48000.0, 512);
        // With a device running, the folder is the one thing left that can stop the recording from
        // starting.
        control.getRecorder().audioDeviceAboutToStart (&device);
        const auto started = control.startRecording();
        EXPECT_TRUE (started.failed());
        EXPECT_TRUE (started.getErrorMessage().contains (folder.getFullPathName())) << started.getErrorMessage();
        EXPECT_FALSE (control.isWriting());
        EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << "nothing is written through a link";
    }
}

// The recorder must put its own file in the link's place. Opening the path as it stands would
// overwrite the existing target, or create the missing one in the dangling case.
TEST (RecordingFiles, ALinkPlantedAtTheFileNameIsNotFollowed)
{
    struct Case
    {
        const char* what;
        bool targetExists;
    };
    for (const auto& c : { Case { "a link to an existing file", true }, Case { "a dangling link", false } })
    {
        SCOPED_TRACE (c.what);
        Recording r;
        const auto victim = r.home / "victim.txt";
        if (c.targetExists)
            victim.replaceWithText ("precious");
        // The folder is made the way the recorder makes it, so that startRecording accepts it and
        // gets as far as the planted link.
        ASSERT_TRUE (corvane::recording::preparePrivateFolder (r.control->getPrivateFolder()).wasOk());
        const auto file = r.control->getTemporaryFile();
        ASSERT_EQ (::symlink (victim.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);

        r.startDevice (48000.0);
        ASSERT_TRUE (r.control->startRecording().wasOk());
        r.feedRaw (ramp (512));
        r.control->closeRecording();

        // An existing target must keep its text; a missing one must still be missing, as writing
        // through a dangling link would have created it.
        if (c.targetExists)
            EXPECT_EQ (victim.loadFileAsString(), "precious");
        else
            EXPECT_FALSE (victim.exists());
        EXPECT_TRUE (isRegularFileNotLink (file));
        EXPECT_TRUE (readWav (file).valid);
    }
}

// ---------------------------------------------------------------------------
// Starting, stopping, saving

TEST (RecorderControl, ARecordingThatCannotStartSaysWhy)
{
    // `mentioned` is a function because two of the expected texts are paths inside the Recording's
    // own temporary folder, known only once that object exists.
    struct Case
    {
        const char* what;
        std::function<void (Recording&)> prepare;
        std::function<juce::String (Recording&)> mentioned;
    };
    const Case cases[] = {
        { "no device running", [] (Recording&) {}, [] (Recording&) { return juce::String ("no audio device is running"); } },
        { "a device that stopped",
          [] (Recording& r) {
              r.startDevice (48000.0);
              r.recorder().audioDeviceStopped();
          },
          [] (Recording&) { return juce::String ("no audio device is running"); } },
        { "the private folder is a file",
          [] (Recording& r) {
              r.startDevice (48000.0);
              r.control->getPrivateFolder().replaceWithText ("x");
          },
          [] (Recording& r) { return r.control->getPrivateFolder().getFullPathName(); } },
        { "a folder in the file's place",
          [] (Recording& r) {
              r.startDevice (48000.0);
              ASSERT_TRUE (corvane::recording::preparePrivateFolder (r.control->getPrivateFolder()).wasOk());
              // A folder with the recording's file name lets the private folder pass its check, so
              // the failure comes from the step that creates the file.
              ASSERT_TRUE (r.control->getTemporaryFile().createDirectory());
          },
          [] (Recording& r) { return r.control->getTemporaryFile().getFullPathName(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Recording r;
        c.prepare (r);
        const auto started = r.control->startRecording();
        EXPECT_TRUE (started.failed());
        EXPECT_TRUE (started.getErrorMessage().startsWith ("Recording could not start: ")) << started.getErrorMessage();
        EXPECT_TRUE (started.getErrorMessage().contains (c.mentioned (r))) << started.getErrorMessage();
        EXPECT_FALSE (r.control->isWriting());
        EXPECT_EQ (r.control->getRecordingFile(), juce::File());
        // A failed start must leave the control as if nothing had happened: stopping returns false
        // and no save dialog is offered for a file that does not exist.
        EXPECT_FALSE (r.control->stopRecording()) << "nothing was recorded: no dialog";
        EXPECT_TRUE (r.proposals.isEmpty());
    }

    // The recorder itself refuses to write without a rate.
    AudioRecorder recorder;
    EXPECT_TRUE (recorder.startWriting (std::make_unique<juce::MemoryOutputStream>()).failed());
    EXPECT_FALSE (recorder.isWriting());
}

TEST (RecorderControl, StopOffersTheMusicFolderAndMovesTheRecordingThere)
{
    Recording r;
    const auto music = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Music");
    ASSERT_TRUE (music.createDirectory());

    const auto signal = ramp (2000);
    r.recordAndStop (signal);
    ASSERT_EQ (r.proposals.size(), 1);
    EXPECT_EQ (r.proposals[0], music.getChildFile ("corvane_Audio_Recording.wav"));
    EXPECT_TRUE (r.control->getTemporaryFile().existsAsFile()) << "complete in the temporary folder while the dialog is open";

    // An existing file at the chosen place is replaced (the dialog asked first).
    const auto chosen = r.home / "take 1.wav";
    chosen.replaceWithText ("an older file");
    r.answer (chosen);
    EXPECT_TRUE (r.warnings.isEmpty()) << r.warnings.joinIntoString ("\n");
    // The recording is moved, not copied, so nothing stays in the temporary folder after a
    // successful save.
    EXPECT_FALSE (r.control->getTemporaryFile().exists());
    const auto wav = readWav (chosen);
    ASSERT_TRUE (wav.valid);
    expectSamplesNear (wav.samples, signal);

    // Without a music folder the home folder is proposed.
    ASSERT_TRUE (music.deleteRecursively());
    // The same Recording serves for a second take, which shows that a finished save leaves the
    // control ready to record and that the proposal is worked out afresh at each stop.
    r.recordAndStop (signal);
    ASSERT_EQ (r.proposals.size(), 2);
    EXPECT_EQ (r.proposals[1], music.getParentDirectory().getChildFile ("corvane_Audio_Recording.wav"));
    r.answer ({});
}

TEST (RecorderControl, ACancelledDialogLeavesTheFileUntilTheNextRecording)
{
    Recording r;
    const auto signal = ramp (3000);
    r.recordAndStop (signal);
    r.answer ({});

    const auto file = r.control->getTemporaryFile();
    const auto wav = readWav (file);
    ASSERT_TRUE (wav.valid);
    expectSamplesNear (wav.samples, signal);

    // No device is started again: the rate from the first take still holds, as ending a recording
    // does not end its source. No block is fed either, so any samples found in the file would be
    // left from the cancelled take of 3000.
    ASSERT_TRUE (r.control->startRecording().wasOk());
    r.control->closeRecording();
    EXPECT_TRUE (readWav (file).samples.empty()) << "the next recording starts a new file";
}

// After a failed move the recording must survive in the private folder, the warning must name both
// the chosen place and the file that was kept, and a later take must not overwrite that file.
TEST (RecorderControl, AFailedMoveKeepsTheRecordingAndSaysWhere)
{
    struct Case
    {
        const char* what;
        std::function<juce::File (const juce::File& home)> target;
    };
    const Case cases[] = {
        { "the chosen folder is a file",
          [] (const juce::File& home) {
              home.getChildFile ("not a folder").replaceWithText ("x");
              return home.getChildFile ("not a folder").getChildFile ("take.wav");
          } },
        { "a non-empty folder has the chosen name",
          [] (const juce::File& home) {
              home.getChildFile ("take.wav").createDirectory();
              // The file inside keeps the folder from being removed like an empty one to make room
              // for the recording.
              home.getChildFile ("take.wav").getChildFile ("inside").replaceWithText ("x");
              return home.getChildFile ("take.wav");
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Recording r;
        const auto signal = ramp (1500);
        r.recordAndStop (signal);
        const auto target = c.target (r.home.folder);
        r.answer (target);

        ASSERT_EQ (r.warnings.size(), 1);
        EXPECT_EQ (r.warningButtons, juce::StringArray ("OK"));
        const auto warning = r.warnings[0];
        EXPECT_TRUE (warning.startsWith (juce::String (AudioRecorderControl::saveFailedTitle) + "|"));
        EXPECT_TRUE (warning.contains (target.getFullPathName())) << warning;

        // The message names a file in the private folder that holds the recording.
        const auto kept = r.control->getPrivateFolder().findChildFiles (juce::File::findFiles, false);
        ASSERT_EQ (kept.size(), 1);
        EXPECT_TRUE (warning.contains (kept[0].getFullPathName())) << warning;
        expectSamplesNear (readWav (kept[0]).samples, signal);

        // The next recording does not replace it.
        ASSERT_TRUE (r.control->startRecording().wasOk());
        r.control->closeRecording();
        EXPECT_TRUE (kept[0].existsAsFile());
        expectSamplesNear (readWav (kept[0]).samples, signal);
    }
}

TEST (RecordingFiles, AMoveToAnotherFileSystemCopiesAndReplacesTheTarget)
{
    TempFolder home;
    const juce::File sharedMemory ("/dev/shm");
    struct stat a
    {
    }, b {};
    // Differing device numbers show that the two folders lie on different file systems, where a
    // plain rename fails and moveFile has to copy. On one file system the test would pass without
    // reaching that path, so it is skipped.
    if (::stat (home.folder.getFullPathName().toRawUTF8(), &a) != 0 || ::stat ("/dev/shm", &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "needs /dev/shm on a file system other than the temporary folder's";

    // A folder of the test's own on the other file system: nothing else there is touched.
    struct OwnFolder
    {
        juce::File folder;
        // Runs on an early return from a failed ASSERT as well, so the folder does not pile up in
        // shared memory.
        ~OwnFolder() { folder.deleteRecursively(); }
    } otherSystem { sharedMemory.getNonexistentChildFile ("corvane-test-" + juce::String (::getpid()), "", false) };
    ASSERT_TRUE (otherSystem.folder.createDirectory().wasOk());

    const auto source = home / "recording.wav";
    source.replaceWithText ("the recording");
    const auto destination = otherSystem.folder.getChildFile ("recording.wav");
    destination.replaceWithText ("an older file");

    const auto moved = corvane::recording::moveFile (source, destination);
    EXPECT_TRUE (moved.wasOk()) << moved.getErrorMessage();
    EXPECT_EQ (destination.loadFileAsString(), "the recording");
    EXPECT_FALSE (source.exists());
    // One file means that any helper file used for the copy is gone or has become the destination.
    EXPECT_EQ (otherSystem.folder.findChildFiles (juce::File::findFiles, false).size(), 1) << "no partial copy is left";
}

TEST (RecorderControl, TheSaveDialogIsTheFrameworksOwn)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display (./corvane.sh test provides one)";

    // The shell's dialog (the recorder knows no window), as the Sound Control tab installs it.
    TempFolder home;
    // Declared before the control that uses its chooser, so it is destroyed after it.
    corvane::ui::RecordingSaveDialog saveDialog;
    AudioRecorderControl control (home / "private", saveDialog.chooser());
    FakeAudioDevice device (48000.0, 512);
    control.getRecorder().audioDeviceAboutToStart (&device);
    ASSERT_TRUE (control.startRecording().wasOk());
    ASSERT_TRUE (control.stopRecording());

    juce::FileChooserDialogBox* dialog = nullptr;
    // The dialog appears through the message loop and not within stopRecording(), so the test has
    // to run the loop until the dialog is modal and on screen.
    ASSERT_TRUE (pumpUntil ([&] {
        dialog = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
        return dialog != nullptr && dialog->isShowing();
    }));
    EXPECT_EQ (dialog->getName(), "Save Audio File as...");

    juce::FileBrowserComponent* browser = nullptr;
    // A std::function because the search calls itself for each child, which a lambda held in an
    // auto variable cannot do by name. It walks the whole component tree, as the browser sits
    // somewhere below the dialog.
    std::function<void (juce::Component&)> find = [&] (juce::Component& c) {
        if (auto* b = dynamic_cast<juce::FileBrowserComponent*> (&c))
            browser = b;
        for (auto* child : c.getChildren())
            find (*child);
    };
    find (*dialog);
    ASSERT_NE (browser, nullptr);
    EXPECT_TRUE (browser->isSaveMode());
    EXPECT_EQ (browser->getSelectedFile (0), AudioRecorderControl::proposedSaveFile());

    dialog->exitModalState (0); // cancel
    // The modal state ends through the message loop too. Waiting for it lets the cancelled answer
    // arrive while the dialog object and the control still exist.
    ASSERT_TRUE (pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
    EXPECT_TRUE (readWav (control.getTemporaryFile()).valid);
}
