#include "DeviceWatch.h"

namespace corvane
{

DeviceWatch::DeviceWatch (juce::AudioDeviceManager& m, Events e)
    : manager (m),
      events (std::move (e))
{}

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

void DeviceWatch::keepCurrentSetUp()
{
    kept.typeName = manager.getCurrentAudioDeviceType();
    kept.setup = manager.getAudioDeviceSetup();
    kept.chosen = manager.createStateXml();
    hasKept = true;
}

bool DeviceWatch::userChoseMeanwhile() const
{
    // A device, a type or "none" picked in the selector is recorded by the
    // manager (a failed pick is not); the watch's own reopening never records.
    if (manager.getCurrentAudioDeviceType() != kept.typeName)
        return true;
    const auto chosen = manager.createStateXml();
    if (chosen == nullptr || kept.chosen == nullptr)
        return (chosen == nullptr) != (kept.chosen == nullptr);
    return ! chosen->isEquivalentTo (kept.chosen.get(), false);
}

bool DeviceWatch::reopenKeptSetUp()
{
    juce::AudioIODeviceType* type = nullptr;
    for (auto* t : manager.getAvailableDeviceTypes())
        if (t->getTypeName() == kept.typeName)
            type = t;
    if (type == nullptr)
        return false;

    // The list as it is now (a JACK server that is down lists nothing), so that
    // the device is opened only once it is there, and opened by its own name.
    type->scanForDevices();
    const auto listed = [type] (const juce::String& name, bool input) {
        return name.isEmpty() || type->getDeviceNames (input).contains (name);
    };
    if (! listed (kept.setup.inputDeviceName, true) || ! listed (kept.setup.outputDeviceName, false))
        return false;

    // Not as the user's choice: the manager's record of it stays as it was, and
    // a failure leaves the kept copy untouched for the next poll.
    const auto setup = kept.setup;
    manager.setAudioDeviceSetup (setup, false);
    return deviceRuns();
}

void DeviceWatch::endOutage (bool tellRestarted)
{
    lost = false;
    pollsWhileLost = 0;
    if (! tellRestarted)
        return;
    keepCurrentSetUp();
    if (events.restarted)
        events.restarted();
}

void DeviceWatch::timerCallback()
{
    if (! lost)
    {
        if (deviceRuns())
        {
            keepCurrentSetUp();
            return;
        }

        if (manager.getCurrentAudioDevice() != nullptr)
            keepCurrentSetUp(); // the device that stopped: the manager still holds its set-up
        else if (! hasKept || userChoseMeanwhile())
            return; // nothing ran yet, or the user closed it (chose "none")

        lost = true;
        pollsWhileLost = 0;
        manager.closeAudioDevice();
        if (events.stopped)
            events.stopped(); // the state above is set first, whatever the event lets run before it returns
        return;
    }

    ++pollsWhileLost;
    if (userChoseMeanwhile() || deviceRuns())
        endOutage (deviceRuns());
    else if (reopenKeptSetUp())
        endOutage (true);
}

} // namespace corvane
