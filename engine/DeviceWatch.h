#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

namespace corvane
{

/**
    Notices when the open audio device stops by itself (a JACK server that quits,
    an interface pulled out) and reopens the last device once it is there again.

    The framework closes such a device without telling its manager's listeners,
    so the device is polled on the message thread. While it is gone, every poll
    tries to reopen the last set-up; a device the user picks meanwhile ends the
    wait as well.
*/
class DeviceWatch : private juce::Timer
{
public:
    struct Events
    {
        std::function<void()> stopped;   // once per outage
        std::function<void()> restarted; // the device runs again
    };

    DeviceWatch (juce::AudioDeviceManager& manager, Events events);
    ~DeviceWatch() override;

    void start();
    void stop() { stopTimer(); }
    bool isDeviceLost() const { return lost; }

    static constexpr int pollMilliseconds = 500;

private:
    void timerCallback() override;
    bool deviceRuns() const;

    juce::AudioDeviceManager& manager;
    Events events;
    bool lost = false;
};

} // namespace corvane
