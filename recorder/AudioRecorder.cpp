/*
 * Scales mono audio blocks, measures their peak for a level meter and records them to a 16-bit WAV
 * stream. The device callback and writeFilteredBlock both end in processBlock, which fills
 * scaledBlock and queues it on a ThreadedWriter that writerThread empties to the stream.
 * startWriting needs a positive sampleRate, so audioDeviceAboutToStart or prepareForFilteredSource
 * has to come first. activeWriter is changed only under writerLock, for which the audio side tries
 * but never waits.
 */
#include "AudioRecorder.h"

#include <cmath>

namespace
{
// Without this, one infinite sample would make the peak infinite and its inverse zero, silencing
// the whole block under automatic gain.
float finiteOrZero (float x) noexcept
{
    return std::isfinite (x) ? x : 0.0f;
}

float peakMagnitude (const float* samples, int numSamples) noexcept
{
    float peak = 0.0f;
    if (samples == nullptr)
        return peak;
    for (int i = 0; i < numSamples; ++i)
        peak = std::max (peak, std::abs (finiteOrZero (samples[i])));
    return peak;
}
} // namespace

AudioRecorder::AudioRecorder()
    : scaledBlock ((size_t) defaultBlockLength, 0.0f)
{
    writerThread.startThread();
}

AudioRecorder::~AudioRecorder()
{
    // -1 waits without a time limit, so the thread has ended before the writer is destroyed.
    writerThread.stopThread (-1);
    stopWriting(); // the writer writes what it still holds, on this thread
}

juce::Result AudioRecorder::startWriting (std::unique_ptr<juce::OutputStream> stream)
{
    // Comes before the checks, so a failed start also ends the take in progress.
    stopWriting();

    const double rate = sampleRate.load();
    if (rate <= 0.0)
        return juce::Result::fail ("no audio device is running");
    if (stream == nullptr)
        return juce::Result::fail ("there is no file to write to");

    juce::WavAudioFormat wav;
    // Takes ownership of the stream only on success; on failure the unique_ptr still deletes it.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, juce::AudioChannelSet::mono(), 16, {}, 0));
    if (writer == nullptr)
        return juce::Result::fail ("the WAV writer cannot be created for a rate of " + juce::String (rate) + " Hz");
    stream.release(); // the writer owns it now

    threadedWriter = std::make_unique<juce::AudioFormatWriter::ThreadedWriter> (writer.release(), writerThread, writerBufferSamples);

    // Published last, so the audio side never sees a half-built writer.
    const std::lock_guard<std::mutex> lock (writerLock);
    activeWriter.store (threadedWriter.get(), std::memory_order_release);
    return juce::Result::ok();
}

void AudioRecorder::stopWriting()
{
    {
        // Once the lock is ours, the audio side is not inside a write, and it
        // finds no writer after we let go.
        const std::lock_guard<std::mutex> lock (writerLock);
        activeWriter.store (nullptr, std::memory_order_release);
    }
    // Destroying the writer flushes its queue to the stream, which may be slow, so it happens
    // after the lock is released.
    threadedWriter.reset();
}

void AudioRecorder::prepareForFilteredSource (double analysisRate, int blockLength)
{
    sampleRate = analysisRate;
    // scaledBlock has no lock: this must not overlap processBlock. A length of zero or less keeps
    // the old buffer.
    if (blockLength > 0 && (size_t) blockLength != scaledBlock.size())
        scaledBlock.assign ((size_t) blockLength, 0.0f);
}

void AudioRecorder::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    if (device == nullptr)
        return;
    const int blockLength = device->getCurrentBufferSizeSamples();
    if (blockLength > 0 && (size_t) blockLength != scaledBlock.size())
        scaledBlock.assign ((size_t) blockLength, 0.0f);
    sampleRate = device->getCurrentSampleRate();
}

void AudioRecorder::audioDeviceStopped()
{
    // startWriting refuses until a rate is set again; a take already open is not closed here.
    sampleRate = 0.0;
}

void AudioRecorder::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputChannels, float* const* outputs,
                                                      int numOutputChannels, int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    audioDeviceIOCallback (inputs, numInputChannels, outputs, numOutputChannels, numSamples);
}

void AudioRecorder::audioDeviceIOCallback (const float* const* inputs, int numInputChannels, float* const* outputs, int numOutputChannels,
                                           int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    // A block without an input channel (JACK hands none while nothing is
    // connected to the input port) is recorded as silence: the take keeps time.
    const bool hasInput = inputs != nullptr && numInputChannels > 0 && inputs[0] != nullptr;
    processBlock (hasInput ? inputs[0] : nullptr, numSamples);

    if (outputs != nullptr)
        for (int channel = 0; channel < numOutputChannels; ++channel)
            if (outputs[channel] != nullptr)
                juce::FloatVectorOperations::clear (outputs[channel], numSamples);
}

// Unlike the device callback, a null block is ignored here, not recorded as silence.
void AudioRecorder::writeFilteredBlock (const float* samples, int numSamples) noexcept
{
    if (samples != nullptr && numSamples > 0)
        processBlock (samples, numSamples);
}

void AudioRecorder::processBlock (const float* samples, int numSamples) noexcept
{
    const bool metering = meterShowing.load (std::memory_order_relaxed);
    const bool writing = isWriting();

    if (! writing && ! metering)
        return;

    float gain = recordingGain.load (std::memory_order_relaxed);
    if (autoGain.load (std::memory_order_relaxed))
    {
        // Taken over the whole block, so every piece below shares one gain: a peak of 0.25 gives
        // 4, bringing the loudest sample to 1.
        const float peak = peakMagnitude (samples, numSamples);
        const float automatic = peak > 0.0f ? 1.0f / peak : 0.0f;
        // A peak of 1e-40 inverts to infinity and fails here; recordingGain then keeps its last
        // value.
        if (automatic > 0.0f && std::isfinite (automatic))
        {
            gain = automatic;
            recordingGain.store (gain, std::memory_order_relaxed);
        }
        else
        {
            gain = 0.0f; // silence (or a peak too small to invert) is written as silence
        }
    }
    gain = finiteOrZero (gain);

    float scaledPeak = 0.0f;
    const int capacity = (int) scaledBlock.size();
    jassert (capacity > 0); // only ever resized to a positive length; the loop below steps by it
    float* scaled = scaledBlock.data();

    // Blocks longer than the buffer go in pieces: 1000 samples with a capacity of 480 make 480,
    // 480 and 40.
    for (int start = 0; start < numSamples; start += capacity)
    {
        const int length = std::min (capacity, numSamples - start);
        for (int i = 0; i < length; ++i)
        {
            const float y = samples != nullptr ? finiteOrZero (samples[start + i] * gain) : 0.0f;
            scaled[i] = y;
            scaledPeak = std::max (scaledPeak, std::abs (y));
        }

        if (writing)
        {
            const std::unique_lock<std::mutex> lock (writerLock, std::try_to_lock);
            // The pointer is read again under the lock, since stopWriting may have cleared it
            // after isWriting was asked. If the lock is taken, this piece is left out of the
            // recording.
            if (lock.owns_lock())
                if (auto* writer = activeWriter.load (std::memory_order_acquire))
                {
                    const float* channels[] = { scaled };
                    writer->write (channels, length); // a block that does not fit is dropped
                }
        }
    }

    latestPeak.store (scaledPeak, std::memory_order_relaxed);
    // Set after latestPeak with release order, so a reader that acquires the flag sees this peak
    // or a newer one.
    newPeak.store (true, std::memory_order_release);
}
