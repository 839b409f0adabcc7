#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

/**
    Scales the recorded signal by the recording gain, feeds the level meter and
    writes a mono 16-bit WAV file through a buffered writer whose disk work runs
    on the thread "Audio Recorder Thread".

    Two sources, one at a time:
    - raw: the recorder is an audio callback of the device manager
      (AudioRecorderControl::attachToDevice); channel 0 of every device block;
    - filtered: the engine's analysis signal, in blocks handed to
      writeFilteredBlock() by the thread of a FilteredRecordingFeed.

    Threads:
    - Message thread: startWriting / stopWriting, setLevelMeter, the gain.
    - Audio side (the device thread or the feed's thread, never both): the
      callbacks and writeFilteredBlock. They never allocate and never wait:
      `writerLock` is only tried (the message thread holds it just to set or
      clear `activeWriter`; a block arriving in that moment is not written),
      the writer's write only copies into its buffer of 32768 samples (a block
      that does not fit is dropped), and the level for a meter is two atomic
      words the audio side stores and the meter's timer takes.
*/
class AudioRecorder : public juce::AudioIODeviceCallback
{
public:
    static constexpr int writerBufferSamples = 32768;
    static constexpr int defaultBlockLength = 512;

    AudioRecorder();
    ~AudioRecorder() override;

    // ---- writing (message thread) --------------------------------------------
    /** Starts a mono 16-bit WAV file at the current sample rate on `stream`.
        Fails (nothing is written, the stream is released) when no rate is known
        or the writer cannot be created. Any writing under way is stopped first. */
    juce::Result startWriting (std::unique_ptr<juce::OutputStream> stream);

    /** Stops writing; the samples still buffered are written and the file closed. */
    void stopWriting();

    /** A file is being written. */
    bool isWriting() const noexcept { return activeWriter.load (std::memory_order_acquire) != nullptr; }

    // ---- source ----------------------------------------------------------------
    /** The rate of the samples that arrive: the device's, or the analysis rate of
        the filtered source; 0 while no source runs. */
    double getSampleRate() const noexcept { return sampleRate.load(); }

    /** Message thread, while nothing feeds the recorder: the filtered source will
        deliver blocks of `blockLength` samples at `analysisRate`. */
    void prepareForFilteredSource (double analysisRate, int blockLength);

    int getScaledBlockLength() const noexcept { return (int) scaledBlock.size(); }

    // ---- audio side ------------------------------------------------------------
    /** Raw source: records channel 0 of the inputs (silence for a block that
        comes without an input channel) and clears every output channel handed
        over, so the recorder adds nothing to what is played. */
    void audioDeviceIOCallback (const float* const* inputs, int numInputChannels, float* const* outputs, int numOutputChannels,
                                int numSamples) noexcept;
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputChannels, float* const* outputs, int numOutputChannels,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    /** Filtered source: one block of the analysis signal. */
    void writeFilteredBlock (const float* samples, int numSamples) noexcept;

    // ---- gain (single words; any thread) ---------------------------------------
    /** The gain factor; with automatic gain, the last gain chosen (1 / block peak). */
    std::atomic<float> recordingGain { 0.0f };
    /** Every block is scaled to a peak of 1.0; silence stays silence. */
    std::atomic<bool> autoGain { true };

    // ---- level for a meter ------------------------------------------------------
    /** A meter is on screen: blocks are measured even while nothing is written
        (message thread). */
    void setMeterShowing (bool showing) noexcept { meterShowing.store (showing, std::memory_order_relaxed); }
    bool isMeterShowing() const noexcept { return meterShowing.load (std::memory_order_relaxed); }
    /** The gain-scaled peak of the latest block measured, once per block: empty
        when none arrived since the last call (message thread). */
    std::optional<float> takeLatestPeak() noexcept
    {
        if (! newPeak.exchange (false, std::memory_order_acquire))
            return std::nullopt;
        return latestPeak.load (std::memory_order_relaxed);
    }

    juce::String getWriterThreadName() const { return writerThread.getThreadName(); }
    bool isWriterThreadRunning() const { return writerThread.isThreadRunning(); }

private:
    /** Steps shared by both sources: gain, writing, metering (`samples` null: silence). */
    void processBlock (const float* samples, int numSamples) noexcept;

    juce::TimeSliceThread writerThread { "Audio Recorder Thread" };
    std::unique_ptr<juce::AudioFormatWriter::ThreadedWriter> threadedWriter;
    /** What the audio side writes to: `threadedWriter` or none. Changed only under `writerLock`. */
    std::atomic<juce::AudioFormatWriter::ThreadedWriter*> activeWriter { nullptr };
    /** The audio side only try_locks it (try_lock and unlock never wait): a block
        that finds it held is not written; the message thread holds it just to
        set or clear `activeWriter`. */
    std::mutex writerLock;

    std::atomic<double> sampleRate { 0.0 };

    /** The gain-scaled copy of the current block. Resized only while nothing feeds
        the recorder; a longer block is processed in pieces of this length. */
    std::vector<float> scaledBlock;

    // Stored by the audio side (the peak, then the flag with release), taken by
    // the meter's timer (the flag with acquire): a single word each, never waited for.
    std::atomic<bool> meterShowing { false };
    std::atomic<float> latestPeak { 0.0f };
    std::atomic<bool> newPeak { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioRecorder)
};
