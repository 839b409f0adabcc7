#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

namespace corvane
{

/**
    Notices when the running device's block size or rate changes under it, as a
    JACK server changes them (PipeWire's JACK changes its quantum whenever another
    program asks, and its rate with the graph). The JACK device (JackDevice,
    as the framework's) registers no buffer-size or rate callback and tells its manager nothing: the
    audio callback just gets blocks of the new length, at the new rate, while the
    manager's set-up keeps the old figures. The device itself answers with the
    server's current ones, so they are polled here on the message thread.

    A device answering 0 (a JACK client the server does not serve at the moment)
    is passed over until it answers again. Message thread only.
*/
class DeviceFormatFollower : private juce::Timer
{
public:
    /** Called with the device's new block size and rate. */
    using Changed = std::function<void (int blockSize, double rate)>;

    /** `followed` says what the owner currently runs with (block size and rate). */
    DeviceFormatFollower (juce::AudioDeviceManager& manager, std::function<std::pair<int, double>()> followed, Changed changed);
    ~DeviceFormatFollower() override { stopTimer(); }

    void start() { startTimer (pollMilliseconds); }
    void stop() { stopTimer(); }

    /** One poll now (the timer calls it too). */
    void poll();

    static constexpr int pollMilliseconds = 250;

private:
    void timerCallback() override { poll(); }

    juce::AudioDeviceManager& manager;
    std::function<std::pair<int, double>()> followed;
    Changed changed;
};

} // namespace corvane
