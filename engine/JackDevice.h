#pragma once

#include "JackLibrary.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace corvane
{

/**
    One JACK client as an audio device of the type "JACK": the client
    `Corvane`, with a port `in_<n>` for each output port of the input client
    and `out_<n>` for each input port of the output client, opened by
    connecting the chosen ones. It behaves as the framework's JACK device
    (which it replaces, see JackDeviceType) except when the server goes away:
    the framework's device then forgets its client without closing it (closing
    is not allowed inside libjack's shutdown notice), and every restart of the
    server leaked a client (its sockets, shared memory, threads). This device
    closes the dead client on the message thread instead.

    Threads:
    - message thread: construction, open, close, start, stop, the getters,
      deletion, closing a dead client, following port connections;
    - JACK's process thread: `process`, which takes `callbackLock` (held
      elsewhere only to swap the callback or the active channels);
    - libjack's notice threads: the server's end (`serverGone`), connection
      changes and xruns, each touching only atomics and posting to the message
      thread (see `serverGone` for how the dead client is handed over).
*/
class JackDevice : public juce::AudioIODevice
{
public:
    static constexpr const char* clientName = JUCE_JACK_CLIENT_NAME;

    /** Opens the client and registers its ports; `channelsChanged` is called
        (message thread) when the connected ports change. */
    JackDevice (const JackLibrary& jack, const juce::String& inputName, const juce::String& outputName,
                std::function<void()> channelsChanged);
    ~JackDevice() override;

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override;
    juce::Array<int> getAvailableBufferSizes() override;
    int getDefaultBufferSize() override { return getCurrentBufferSizeSamples(); }

    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels, double sampleRate,
                       int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override { return opened && serving(); }
    void start (juce::AudioIODeviceCallback* callback) override;
    void stop() override { start (nullptr); }
    bool isPlaying() override;
    juce::String getLastError() override { return lastError; }

    int getCurrentBufferSizeSamples() override;
    double getCurrentSampleRate() override;
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override;
    juce::BigInteger getActiveInputChannels() const override;
    int getOutputLatencyInSamples() override;
    int getInputLatencyInSamples() override;
    int getXRunCount() const noexcept override { return xruns.load (std::memory_order_relaxed); }

    const juce::String inputName, outputName;

private:
    /** Where the client stands. Only `serverGone` (libjack's thread) and the
        deletion (message thread) change it, each with one compare-exchange from
        `serving`, so exactly one of them owns the client's end. */
    enum class Life
    {
        serving,
        closing,    // deleted by its owner: the client is closed normally
        serverGone, // the server went away: the client waits to be closed
    };

    bool serving() const { return life.load (std::memory_order_acquire) == Life::serving; }
    /** The ports of `owner` (a JACK client) of the given direction, by full name. */
    juce::StringArray portsOf (const juce::String& owner, bool inputPorts) const;
    void connectChosen (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels);
    void followConnections();
    void closeDeadClient();
    int latencyOf (const std::vector<jack_port_t*>& ports, jack_latency_callback_mode_t mode) const;
    void process (int numSamples);

    static int processCallback (jack_nframes_t numSamples, void* device);
    static int xrunCallback (void* device);
    static void connectionCallback (jack_port_id_t, jack_port_id_t, int, void* device);
    /** The server's end (either of libjack's two notices; a second one does nothing). */
    static void serverGone (void* device);
    static void serverGoneWithReason (jack_status_t, const char*, void* device);

    const JackLibrary& jack;
    jack_client_t* client = nullptr; // message thread only; nullptr once closed
    std::vector<jack_port_t*> inputPorts, outputPorts;
    std::function<void()> channelsChanged;
    juce::String lastError;
    bool opened = false;
    bool active = false; // jack_activate called (message thread)

    std::atomic<Life> life { Life::serving };
    /** Set by `serverGone` as the last thing it does with this device: from then
        on the client may be closed (which joins libjack's threads) and the
        device deleted. */
    std::atomic<bool> noticeDone { false };
    /** A connection change already posted to the message thread and not yet followed. */
    std::atomic<bool> connectionsPosted { false };
    std::atomic<int> xruns { 0 };
    /** Held by the posted messages (weakly): a message that arrives after the
        device was deleted finds it expired and does nothing. */
    std::shared_ptr<JackDevice*> self = std::make_shared<JackDevice*> (this);

    // Shared with the process thread, under callbackLock.
    juce::CriticalSection callbackLock;
    juce::AudioIODeviceCallback* callback = nullptr;
    juce::BigInteger activeInputs, activeOutputs;
    std::vector<float*> inputBuffers, outputBuffers; // sized once, filled per block

    JUCE_DECLARE_NON_COPYABLE (JackDevice)
};

} // namespace corvane
