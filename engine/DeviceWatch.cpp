#include "DeviceWatch.h"

namespace corvane
{

DeviceWatch::DeviceWatch (juce::AudioDeviceManager& m, Events e)
    : manager (m), events (std::move (e))
{
}

DeviceWatch::~DeviceWatch()
{
    stopTimer();
}

void DeviceWatch::start()
{
    startTimer (pollMilliseconds);
}

bool DeviceWatch::deviceRuns() const
{
    auto* device = manager.getCurrentAudioDevice();
    return device != nullptr && device->isOpen() && device->isPlaying();
}

void DeviceWatch::timerCallback()
{
    if (! lost)
    {
        // No device at all was chosen by the user (or none was found): not an outage.
        if (manager.getCurrentAudioDevice() == nullptr || deviceRuns())
            return;

        lost = true;
        manager.closeAudioDevice(); // keeps the set-up for restartLastAudioDevice
        if (events.stopped)
            events.stopped(); // may run a modal box: the state above is already set
        return;
    }

    if (manager.getCurrentAudioDevice() == nullptr)
        manager.restartLastAudioDevice(); // fails quietly while the device is still gone

    if (deviceRuns())
    {
        lost = false;
        if (events.restarted)
            events.restarted();
    }
}

} // namespace corvane
