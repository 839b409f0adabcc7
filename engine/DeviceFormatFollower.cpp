/*
 * Compares the running device's own block size and rate with the pair its owner reports, and
 * passes on the device's pair when either differs.
 */
#include "DeviceFormatFollower.h"

namespace corvane
{

DeviceFormatFollower::DeviceFormatFollower (juce::AudioDeviceManager& m, std::function<std::pair<int, double>()> f, Changed c)
    : manager (m),
      followed (std::move (f)),
      changed (std::move (c))
{}

void DeviceFormatFollower::poll()
{
    auto* device = manager.getCurrentAudioDevice();
    if (device == nullptr || ! device->isPlaying())
        return;
    const int blockSize = device->getCurrentBufferSizeSamples();
    const double rate = device->getCurrentSampleRate();
    if (blockSize <= 0 || rate <= 0)
        return;
    const auto [followedBlockSize, followedRate] = followed();
    // No state is kept here: `changed` is called at every poll until `followed` returns the new
    // pair.
    if (blockSize != followedBlockSize || rate != followedRate)
        changed (blockSize, rate);
}

} // namespace corvane
