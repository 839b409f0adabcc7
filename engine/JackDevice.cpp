#include "JackDevice.h"

#include <thread>

namespace corvane
{

JackDevice::JackDevice (const JackLibrary& j, const juce::String& in, const juce::String& out, std::function<void()> changed)
    : juce::AudioIODevice (out.isEmpty() ? in : out, "JACK"),
      inputName (in),
      outputName (out),
      jack (j),
      channelsChanged (std::move (changed))
{
    client = jack.openClient (clientName);
    if (client == nullptr)
        return;

    // Every notice is registered once, before the first activation (libjack
    // takes them only while the client is inactive), for the client's whole
    // life: the server's end is noticed whether the device is open or not.
    jack.setProcessCallback (client, processCallback, this);
    jack.setPortConnectCallback (client, connectionCallback, this);
    jack.setXrunCallback (client, xrunCallback, this);
    // Both forms of the server's end: JACK's library calls the one with a
    // reason when it is registered, PipeWire's calls the plain one.
    jack.onShutdown (client, serverGone, this);
    jack.onInfoShutdown (client, serverGoneWithReason, this);

    const auto registerPorts = [this] (std::vector<jack_port_t*>& ports, int count, const char* prefix, unsigned long flags) {
        for (int i = 0; i < count; ++i)
            ports.push_back (jack.portRegister (client, (prefix + juce::String (i + 1)).toRawUTF8(), JACK_DEFAULT_AUDIO_TYPE, flags, 0));
    };
    registerPorts (inputPorts, getInputChannelNames().size(), "in_", JackPortIsInput);
    registerPorts (outputPorts, getOutputChannelNames().size(), "out_", JackPortIsOutput);
    inputBuffers.resize (inputPorts.size());
    outputBuffers.resize (outputPorts.size());
}

JackDevice::~JackDevice()
{
    stop();
    if (client == nullptr)
        return; // never opened, or its dead client is closed already

    // Either the deletion or the server's notice owns the client's end: while
    // the server serves, the deletion takes it and a notice coming meanwhile
    // leaves the client alone; closing joins libjack's threads, so no notice
    // runs once it returns.
    auto expected = Life::serving;
    if (life.compare_exchange_strong (expected, Life::closing, std::memory_order_acq_rel))
    {
        if (active)
            jack.deactivate (client);
        jack.closeClient (client);
        client = nullptr;
    }
    else
    {
        closeDeadClient();
    }
}

juce::StringArray JackDevice::portsOf (const juce::String& owner, bool inputPorts) const
{
    juce::StringArray names;
    if (client == nullptr || ! serving())
        return names;
    if (const char** ports = jack.getPorts (client, nullptr, nullptr, inputPorts ? JackPortIsInput : JackPortIsOutput))
    {
        for (auto** port = ports; *port != nullptr; ++port)
        {
            const auto name = juce::String::fromUTF8 (*port);
            if (name.upToFirstOccurrenceOf (":", false, false) == owner)
                names.add (name);
        }
        jack.free (ports);
    }
    return names;
}

namespace
{
juce::StringArray channelNames (const juce::StringArray& ports)
{
    juce::StringArray names;
    for (auto& port : ports)
        names.add (port.fromFirstOccurrenceOf (":", false, false));
    return names;
}
} // namespace

// The device's inputs are the input client's output ports, and its outputs the
// output client's input ports.
juce::StringArray JackDevice::getInputChannelNames()
{
    return channelNames (portsOf (inputName, false));
}

juce::StringArray JackDevice::getOutputChannelNames()
{
    return channelNames (portsOf (outputName, true));
}

juce::Array<double> JackDevice::getAvailableSampleRates()
{
    juce::Array<double> rates;
    if (client != nullptr && serving())
        rates.add (jack.getSampleRate (client));
    return rates;
}

juce::Array<int> JackDevice::getAvailableBufferSizes()
{
    juce::Array<int> sizes;
    if (client != nullptr && serving())
        sizes.add ((int) jack.getBufferSize (client));
    return sizes;
}

int JackDevice::getCurrentBufferSizeSamples()
{
    return client != nullptr && serving() ? (int) jack.getBufferSize (client) : 0;
}

double JackDevice::getCurrentSampleRate()
{
    return client != nullptr && serving() ? (double) jack.getSampleRate (client) : 0.0;
}

juce::String JackDevice::open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels, double, int)
{
    if (client == nullptr || ! serving())
    {
        lastError = "No JACK client running";
        return lastError;
    }

    lastError.clear();
    close();
    xruns.store (0, std::memory_order_relaxed);
    jack.activate (client);
    active = opened = true;
    connectChosen (inputChannels, outputChannels);
    followConnections();
    return lastError;
}

void JackDevice::connectChosen (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels)
{
    const auto sources = portsOf (inputName, false);
    for (int i = 0; i < sources.size() && i < (int) inputPorts.size(); ++i)
        if (inputChannels[i] && inputPorts[(size_t) i] != nullptr)
            jack.connect (client, sources[i].toRawUTF8(), jack.portName (inputPorts[(size_t) i]));

    const auto destinations = portsOf (outputName, true);
    for (int i = 0; i < destinations.size() && i < (int) outputPorts.size(); ++i)
        if (outputChannels[i] && outputPorts[(size_t) i] != nullptr)
            jack.connect (client, jack.portName (outputPorts[(size_t) i]), destinations[i].toRawUTF8());
}

void JackDevice::close()
{
    stop();
    // Deactivating drops the client's connections; the notices stay registered.
    if (active && serving())
        jack.deactivate (client);
    active = opened = false;
}

void JackDevice::start (juce::AudioIODeviceCallback* newCallback)
{
    // `callback` is written on this (the message) thread only, under the lock
    // the process thread reads it under.
    if (! opened || newCallback == callback)
        return;
    if (newCallback != nullptr)
        newCallback->audioDeviceAboutToStart (this);
    auto* const previous = callback;
    {
        const juce::ScopedLock sl (callbackLock);
        callback = newCallback;
    }
    if (previous != nullptr)
        previous->audioDeviceStopped();
}

bool JackDevice::isPlaying()
{
    return callback != nullptr; // message thread, where it is written
}

juce::BigInteger JackDevice::getActiveOutputChannels() const
{
    const juce::ScopedLock sl (callbackLock);
    return activeOutputs;
}

juce::BigInteger JackDevice::getActiveInputChannels() const
{
    const juce::ScopedLock sl (callbackLock);
    return activeInputs;
}

int JackDevice::latencyOf (const std::vector<jack_port_t*>& ports, jack_latency_callback_mode_t mode) const
{
    jack_nframes_t latency = 0;
    if (client == nullptr || ! serving())
        return 0;
    for (auto* port : ports)
    {
        jack_latency_range_t range {};
        if (port != nullptr)
            jack.portGetLatencyRange (port, mode, &range);
        latency = std::max (latency, range.max);
    }
    return (int) latency;
}

int JackDevice::getOutputLatencyInSamples()
{
    return latencyOf (outputPorts, JackPlaybackLatency);
}

int JackDevice::getInputLatencyInSamples()
{
    return latencyOf (inputPorts, JackCaptureLatency);
}

void JackDevice::followConnections()
{
    if (client == nullptr || ! opened || ! serving())
        return;

    juce::BigInteger inputs, outputs;
    for (size_t i = 0; i < inputPorts.size(); ++i)
        if (inputPorts[i] != nullptr && jack.portConnected (inputPorts[i]))
            inputs.setBit ((int) i);
    for (size_t i = 0; i < outputPorts.size(); ++i)
        if (outputPorts[i] != nullptr && jack.portConnected (outputPorts[i]))
            outputs.setBit ((int) i);
    if (inputs == activeInputs && outputs == activeOutputs) // written on this thread only
        return;

    // As the framework's device: the callback restarts on the new channels.
    auto* const running = callback;
    stop();
    {
        const juce::ScopedLock sl (callbackLock);
        activeInputs = inputs;
        activeOutputs = outputs;
    }
    if (running != nullptr)
        start (running);
    if (channelsChanged != nullptr)
        channelsChanged();
}

void JackDevice::closeDeadClient()
{
    if (client == nullptr || life.load (std::memory_order_acquire) != Life::serverGone)
        return;
    // The notice has changed `life` and is at most a few instructions from
    // returning into libjack (it takes no lock): wait for its last store.
    while (! noticeDone.load (std::memory_order_acquire))
        std::this_thread::yield();
    stop(); // the callbacks are told the device stopped, here rather than on libjack's thread
    active = opened = false;
    // The JACK server's own library does not always return from closing a
    // client whose server went away: after some restarts it waits for good on
    // a lock inside libjack. The close runs on a thread of its own, so the
    // message thread (and the tuner) never waits on a server that is gone;
    // the thread touches nothing of the device, which may be deleted meanwhile.
    // A close that never returns costs that thread and the dead client only.
    std::thread ([library = &jack, dead = client] { library->closeClient (dead); }).detach();
    client = nullptr;
}

void JackDevice::process (int numSamples)
{
    const juce::ScopedLock sl (callbackLock);
    int inputs = 0, outputs = 0;
    for (size_t i = 0; i < inputPorts.size(); ++i)
        if (activeInputs[(int) i] && inputPorts[i] != nullptr)
            if (auto* buffer = jack.portGetBuffer (inputPorts[i], (jack_nframes_t) numSamples))
                inputBuffers[(size_t) inputs++] = static_cast<float*> (buffer);
    for (size_t i = 0; i < outputPorts.size(); ++i)
        if (activeOutputs[(int) i] && outputPorts[i] != nullptr)
            if (auto* buffer = jack.portGetBuffer (outputPorts[i], (jack_nframes_t) numSamples))
                outputBuffers[(size_t) outputs++] = static_cast<float*> (buffer);

    if (callback == nullptr)
    {
        for (int i = 0; i < outputs; ++i)
            juce::FloatVectorOperations::clear (outputBuffers[(size_t) i], numSamples);
        return;
    }
    if (inputs + outputs > 0)
        callback->audioDeviceIOCallbackWithContext (inputBuffers.data(), inputs, outputBuffers.data(), outputs, numSamples, {});
}

int JackDevice::processCallback (jack_nframes_t numSamples, void* device)
{
    static_cast<JackDevice*> (device)->process ((int) numSamples);
    return 0;
}

int JackDevice::xrunCallback (void* device)
{
    static_cast<JackDevice*> (device)->xruns.fetch_add (1, std::memory_order_relaxed);
    return 0;
}

void JackDevice::connectionCallback (jack_port_id_t, jack_port_id_t, int, void* device)
{
    // libjack's thread: the ports are read again on the message thread, once for
    // a burst of changes. The device lives at least until its client is closed,
    // which joins this thread; the message holds it only weakly.
    auto& d = *static_cast<JackDevice*> (device);
    if (d.connectionsPosted.exchange (true, std::memory_order_acq_rel))
        return;
    juce::MessageManager::callAsync ([weak = std::weak_ptr<JackDevice*> (d.self)] {
        if (auto alive = weak.lock())
        {
            (*alive)->connectionsPosted.store (false, std::memory_order_release);
            (*alive)->followConnections();
        }
    });
}

void JackDevice::serverGoneWithReason (jack_status_t, const char*, void* device)
{
    serverGone (device);
}

void JackDevice::serverGone (void* device)
{
    // libjack's thread, inside its shutdown notice, where the client may not be
    // closed (closing joins the thread that runs this). The notice takes the
    // client's end over (unless a deletion took it first) and hands the client to
    // the message thread: a posted message closes it there, or the device's
    // deletion does if it comes first. Nothing here waits or takes a lock, so a
    // closer waiting for `noticeDone` never waits long.
    auto& d = *static_cast<JackDevice*> (device);
    auto expected = Life::serving;
    if (! d.life.compare_exchange_strong (expected, Life::serverGone, std::memory_order_acq_rel))
        return; // being deleted: the deletion closes the client
    juce::MessageManager::callAsync ([weak = std::weak_ptr<JackDevice*> (d.self)] {
        if (auto alive = weak.lock())
            (*alive)->closeDeadClient();
    });
    d.noticeDone.store (true, std::memory_order_release); // the device's last use here
}

} // namespace corvane
