/*
 * Answers the queries of juce::AudioIODevice without hardware: rate and block size come from the
 * constructor, the rest are fixed values of a 32-bit device with one channel each way and no
 * latency. Opening, starting, stopping and closing change no state, so the answers do not depend
 * on the order of calls.
 */
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace corvane::test
{

/** A device that only reports a rate and a block size, for code that asks a
    starting device about them (it never calls back by itself). */
struct FakeAudioDevice : juce::AudioIODevice
{
    FakeAudioDevice (double r, int block)
        : juce::AudioIODevice ("fake", "fake"),
          rate (r),
          blockSize (block)
    {}

    juce::StringArray getOutputChannelNames() override { return { "out" }; }
    juce::StringArray getInputChannelNames() override { return { "in" }; }
    juce::Array<double> getAvailableSampleRates() override { return { rate }; }
    juce::Array<int> getAvailableBufferSizes() override { return { blockSize }; }
    int getDefaultBufferSize() override { return blockSize; }
    // An empty string is JUCE's sign that opening succeeded; the requested rate and block size are
    // ignored.
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    // The callback is dropped, so a test has to call it itself, passing this device where needed.
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return blockSize; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    // The number is a bit mask: 1 sets bit 0, the one channel named above.
    juce::BigInteger getActiveOutputChannels() const override { return 1; }
    juce::BigInteger getActiveInputChannels() const override { return 1; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    double rate;
    int blockSize;
};

} // namespace corvane::test
