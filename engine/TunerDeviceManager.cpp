#include "TunerDeviceManager.h"

#include "JackDeviceType.h"

namespace corvane
{

void TunerDeviceManager::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    juce::AudioDeviceManager::createAudioDeviceTypes (types);
    for (int i = 0; i < types.size(); ++i)
        if (types[i]->getTypeName() == "JACK")
            types.set (i, new JackDeviceType(), true); // the framework's, not yet scanned, is deleted
}

} // namespace corvane
