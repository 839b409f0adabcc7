#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

namespace corvane::test
{

/**
    A device type with one device that can drop out and come back, as a sound
    server that quits and is started again, or an interface pulled out and
    plugged in. Like the real types it lists its device as it was at the last
    scan (scanForDevices), not as it is now, and it counts what is asked of it:
    scans, and opens while the device is there and while it is gone.

    Offers several rates, block sizes and channels, defaults that differ from
    what a test chooses, so that a device reopened with other settings than it
    ran with shows. Message thread only; the device never calls back.
*/
class DropoutDeviceType : public juce::AudioIODeviceType
{
public:
    static constexpr const char* dropoutTypeName = "Test dropout";
    static constexpr const char* dropoutDeviceName = "Test interface";
    static constexpr double defaultRate = 44100.0;
    static constexpr int defaultBlockSize = 512;

    /** What the type and its devices have seen; shared with the test, which
        keeps it after the manager has deleted the type. */
    struct Counts
    {
        bool present = true;      // the device is there now
        int scans = 0;            // scanForDevices calls
        int scansAtLastOpen = -1; // `scans` when the device was last opened
        int opensWhilePresent = 0;
        int opensWhileGone = 0;                 // each one failed
        juce::AudioIODevice* running = nullptr; // the open device, if any

        /** The device goes away: the open one stops as a real one does (closed by
            its driver, its callback told), and opens fail until comeBack(). */
        void dropOut()
        {
            present = false;
            if (running != nullptr)
                running->close();
        }
        /** The device is there again; listed from the next scan on. */
        void comeBack() { present = true; }
    };

    class Device : public juce::AudioIODevice
    {
    public:
        explicit Device (std::shared_ptr<Counts> c)
            : juce::AudioIODevice (dropoutDeviceName, dropoutTypeName),
              counts (std::move (c))
        {}
        ~Device() override
        {
            if (counts->running == this)
                counts->running = nullptr;
        }

        juce::StringArray getOutputChannelNames() override { return { "out 1", "out 2" }; }
        juce::StringArray getInputChannelNames() override { return { "in 1", "in 2", "in 3" }; }
        juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0, 96000.0 }; }
        juce::Array<int> getAvailableBufferSizes() override { return { 128, 256, 512, 1024 }; }
        int getDefaultBufferSize() override { return defaultBlockSize; }

        juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double newRate, int newBlock) override
        {
            if (! counts->present)
            {
                ++counts->opensWhileGone;
                error = "the device is gone";
                return error;
            }
            ++counts->opensWhilePresent;
            counts->scansAtLastOpen = counts->scans;
            error = {};
            activeInputs = inputs;
            activeOutputs = outputs;
            rate = newRate;
            blockSize = newBlock;
            opened = true;
            counts->running = this;
            return {};
        }
        void close() override
        {
            stop();
            opened = false;
        }
        bool isOpen() override { return opened; }
        void start (juce::AudioIODeviceCallback* cb) override
        {
            if (opened && cb != nullptr)
            {
                callback = cb;
                callback->audioDeviceAboutToStart (this);
            }
        }
        void stop() override
        {
            if (auto* cb = std::exchange (callback, nullptr))
                cb->audioDeviceStopped();
        }
        bool isPlaying() override { return callback != nullptr && counts->present; }
        juce::String getLastError() override { return error; }
        int getCurrentBufferSizeSamples() override { return blockSize; }
        double getCurrentSampleRate() override { return rate; }
        int getCurrentBitDepth() override { return 32; }
        juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
        juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
        int getOutputLatencyInSamples() override { return 0; }
        int getInputLatencyInSamples() override { return 0; }

    private:
        std::shared_ptr<Counts> counts;
        juce::AudioIODeviceCallback* callback = nullptr;
        juce::String error;
        juce::BigInteger activeInputs, activeOutputs;
        double rate = defaultRate;
        int blockSize = defaultBlockSize;
        bool opened = false;
    };

    explicit DropoutDeviceType (std::shared_ptr<Counts> c)
        : juce::AudioIODeviceType (dropoutTypeName),
          counts (std::move (c))
    {}

    void scanForDevices() override
    {
        ++counts->scans;
        listed = counts->present;
    }
    juce::StringArray getDeviceNames (bool) const override
    {
        return listed ? juce::StringArray { dropoutDeviceName } : juce::StringArray {};
    }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override { return device != nullptr && listed ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String& output, const juce::String& input) override
    {
        if (output != dropoutDeviceName && input != dropoutDeviceName)
            return nullptr;
        return new Device (counts);
    }

private:
    std::shared_ptr<Counts> counts;
    bool listed = false;
};

/** A device manager that knows only the dropout type. */
struct DropoutDeviceManager : juce::AudioDeviceManager
{
    explicit DropoutDeviceManager (std::shared_ptr<DropoutDeviceType::Counts> c)
        : counts (std::move (c))
    {}
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override { types.add (new DropoutDeviceType (counts)); }

    std::shared_ptr<DropoutDeviceType::Counts> counts;
};

} // namespace corvane::test
