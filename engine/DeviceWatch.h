#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>

namespace corvane
{

/**
    Notices when the open audio device stops by itself (a JACK server that quits,
    an interface pulled out) and reopens it, with the set-up it ran with, once it
    is there again.

    The framework closes such a device without telling its manager's listeners,
    so the device is polled on the message thread. While it runs, every poll
    keeps its set-up (device type, input and output names, rate, block size,
    channels). The manager forgets the names after its first failed reopen, so
    the watch reopens from its own copy: every poll while the device is gone
    looks the kept device up in a fresh device list and opens exactly that set-up
    when it is listed, for as long as the outage lasts. A device the user picks
    meanwhile (or "none") ends the wait. Message thread only.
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
    /** Polls since the current outage was noticed (0 while the device runs). */
    int getPollsWhileLost() const { return pollsWhileLost; }

    static constexpr int pollMilliseconds = 500;

private:
    /** The device as it last ran, and what the user had chosen then. */
    struct KeptSetUp
    {
        juce::String typeName;
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        std::unique_ptr<juce::XmlElement> chosen; // the manager's record of the user's choice
    };

    void timerCallback() override;
    bool deviceRuns() const;
    void keepCurrentSetUp();
    bool userChoseMeanwhile() const;
    /** Opens the kept set-up when its device is listed again; true when it runs. */
    bool reopenKeptSetUp();
    void endOutage (bool tellRestarted);

    juce::AudioDeviceManager& manager;
    Events events;
    KeptSetUp kept;
    bool hasKept = false;
    bool lost = false;
    int pollsWhileLost = 0;
};

} // namespace corvane
