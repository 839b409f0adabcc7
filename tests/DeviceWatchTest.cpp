// The device watch through an outage of a device of a test type that counts
// what is asked of it: while the device is gone the watch looks it up in a
// fresh scan before every attempt (so it never opens a device that is not
// there, and opens it as soon as a scan lists it again), and it reopens the
// device with the set-up it ran with, not with the device's defaults.

#include "engine/DeviceWatch.h"
#include "DropoutDeviceType.h"
#include "MessageLoop.h"

#include <gtest/gtest.h>

using corvane::test::DropoutDeviceType;
using corvane::test::pumpUntil;

namespace
{
/** Polls of the watch the device stays away: several attempts to reopen. */
constexpr int outagePolls = 4;
constexpr int pollTimeoutMs = (outagePolls + 4) * corvane::DeviceWatch::pollMilliseconds;

struct WatchedDevice
{
    WatchedDevice()
    {
        manager.initialise (0, 0, nullptr, false); // the types, scanned once; no device yet
        manager.setCurrentAudioDeviceType (DropoutDeviceType::dropoutTypeName, true);
        manager.setAudioDeviceSetup (chosen(), true);
        watch.start();
    }
    ~WatchedDevice()
    {
        watch.stop();
        manager.closeAudioDevice();
    }

    /** What the user chose: none of it the device's default. */
    static juce::AudioDeviceManager::AudioDeviceSetup chosen()
    {
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        setup.inputDeviceName = setup.outputDeviceName = DropoutDeviceType::dropoutDeviceName;
        setup.sampleRate = 96000.0;
        setup.bufferSize = 256;
        setup.useDefaultInputChannels = setup.useDefaultOutputChannels = false;
        setup.inputChannels.setBit (1); // the second input only
        setup.outputChannels.setRange (0, 2, true);
        return setup;
    }

    std::shared_ptr<DropoutDeviceType::Counts> counts = std::make_shared<DropoutDeviceType::Counts>();
    corvane::test::DropoutDeviceManager manager { counts };
    int stopped = 0, restarted = 0;
    corvane::DeviceWatch watch { manager, { [this] { ++stopped; }, [this] { ++restarted; } } };
};

void expectRunsAsChosen (juce::AudioDeviceManager& manager)
{
    auto* device = manager.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    const auto chosen = WatchedDevice::chosen();
    EXPECT_TRUE (device->isPlaying());
    EXPECT_EQ (device->getCurrentSampleRate(), chosen.sampleRate);
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), chosen.bufferSize);
    EXPECT_EQ (device->getActiveInputChannels().toString (2), chosen.inputChannels.toString (2));
    EXPECT_EQ (device->getActiveOutputChannels().toString (2), chosen.outputChannels.toString (2));
}
} // namespace

TEST (DeviceWatch, ReopensOnlyWhatAFreshScanListsAndWithTheSetUpItRanWith)
{
    WatchedDevice rig;
    ASSERT_NO_FATAL_FAILURE (expectRunsAsChosen (rig.manager));
    const int opensBefore = rig.counts->opensWhilePresent;

    rig.counts->dropOut();
    ASSERT_TRUE (pumpUntil ([&] { return rig.watch.isDeviceLost() && rig.watch.getPollsWhileLost() >= outagePolls; }, pollTimeoutMs));
    EXPECT_EQ (rig.stopped, 1);
    EXPECT_EQ (rig.counts->opensWhileGone, 0) << "the watch opened a device that no scan listed";
    const int scansWhileGone = rig.counts->scans;
    EXPECT_GE (scansWhileGone, outagePolls) << "the watch did not scan the device type at each attempt";

    rig.counts->comeBack();
    ASSERT_TRUE (pumpUntil ([&] { return rig.restarted == 1; }, pollTimeoutMs)) << "the device that came back was not reopened";
    EXPECT_FALSE (rig.watch.isDeviceLost());
    EXPECT_EQ (rig.counts->opensWhilePresent, opensBefore + 1);
    EXPECT_GT (rig.counts->scansAtLastOpen, scansWhileGone) << "reopened without a scan that lists the device again";
    expectRunsAsChosen (rig.manager);
    EXPECT_EQ (rig.counts->opensWhileGone, 0);

    // A second outage: the set-up kept after the reopen is the same one.
    rig.counts->dropOut();
    ASSERT_TRUE (pumpUntil ([&] { return rig.watch.isDeviceLost() && rig.watch.getPollsWhileLost() >= 1; }, pollTimeoutMs));
    rig.counts->comeBack();
    ASSERT_TRUE (pumpUntil ([&] { return rig.restarted == 2; }, pollTimeoutMs));
    expectRunsAsChosen (rig.manager);
    EXPECT_EQ (rig.counts->opensWhileGone, 0);
}
