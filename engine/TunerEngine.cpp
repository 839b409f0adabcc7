#include "TunerEngine.h"

#include <cstdio>

#include "FirstStartSetup.h"
#include "MicrophoneAccess.h"
#include "config/SettingsFiles.h"
#include "config/SettingsKeys.h"

#include <utility>

namespace
{
/** The device manager's state XML. The manager keeps one only after a set-up was
    applied that differed from the running one; when the device already ran as
    wanted (a JACK server offers one rate and one block size), the same
    DEVICESETUP element is built here so the state file is still written. */
std::unique_ptr<juce::XmlElement> deviceStateXml (juce::AudioDeviceManager& manager)
{
    if (auto state = manager.createStateXml())
        return state;

    auto* device = manager.getCurrentAudioDevice();
    if (device == nullptr)
        return {};

    const auto setup = manager.getAudioDeviceSetup();
    auto state = std::make_unique<juce::XmlElement> ("DEVICESETUP");
    state->setAttribute ("deviceType", manager.getCurrentAudioDeviceType());
    state->setAttribute ("audioOutputDeviceName", setup.outputDeviceName);
    state->setAttribute ("audioInputDeviceName", setup.inputDeviceName);
    state->setAttribute ("audioDeviceRate", device->getCurrentSampleRate());
    if (device->getDefaultBufferSize() != device->getCurrentBufferSizeSamples())
        state->setAttribute ("audioDeviceBufferSize", device->getCurrentBufferSizeSamples());
    if (! setup.useDefaultInputChannels)
        state->setAttribute ("audioDeviceInChans", setup.inputChannels.toString (2));
    if (! setup.useDefaultOutputChannels)
        state->setAttribute ("audioDeviceOutChans", setup.outputChannels.toString (2));
    return state;
}
} // namespace

using namespace corvane;

TunerEngine::TunerEngine (std::shared_ptr<xmlCorvaneConfig> settings, std::shared_ptr<juce::AudioDeviceManager> manager,
                          const juce::File& stateFolder)
    : juce::Thread ("Tune_Spectrogram_Drawings"),
      use60HzFilter (analysis.signalPath.use60HzFilter), // binds to storage; read only after construction
      humFilterOn (analysis.signalPath.humFilterOn),
      config (std::move (settings)),
      displaySection (config, settingsKeys::section::display, "the tuning engine"),
      tuningSection (config, settingsKeys::section::tuning, "the tuning engine"),
      deviceManagerOwner (std::move (manager)),
      deviceManager (*deviceManagerOwner),
      audioStateFile (stateFolder.getChildFile ("audioState.Xml"))
{
    analysis.signalPath.setFrameListener (this);
    analysis.signalPath.setAnalysisSampleSink (&filteredFeedSink);
    storedThresholds = thresholdsInStore(); // before anything builds the analysis
    loadTuningSettings();
    followStoredSettings();
}

TunerEngine::~TunerEngine()
{
    finishWithoutClosingDevice();
    deviceManager.closeAudioDevice();
    deviceManager.removeChangeListener (this);
    cancelPendingUpdate();
    stopTimer();
}

void TunerEngine::setAudioChannels (int numInputChannels, int numOutputChannels, const juce::XmlElement* state)
{
    if (state == nullptr)
    {
        auto setup = deviceManager.getAudioDeviceSetup();
        if (setup.inputChannels.countNumberOfSetBits() != numInputChannels ||
            setup.outputChannels.countNumberOfSetBits() != numOutputChannels)
        {
            setup.inputChannels.clear();
            setup.outputChannels.clear();
            setup.inputChannels.setRange (0, numInputChannels, true);
            setup.outputChannels.setRange (0, numOutputChannels, true);
            deviceManager.setAudioDeviceSetup (setup, false);
        }
    }
    else
    {
        deviceManager.initialise (numInputChannels, numOutputChannels, state, true);
    }

    deviceManager.addAudioCallback (&audioSourcePlayer);
    audioSourcePlayer.setSource (this);
}

void TunerEngine::shutdownAudio()
{
    // Other callbacks (the recorder) may still use the device: it stays open.
    audioSourcePlayer.setSource (nullptr);
    deviceManager.removeAudioCallback (&audioSourcePlayer);
}

void TunerEngine::finishWithoutClosingDevice()
{
    if (std::exchange (finished, true))
        return;

    deviceWatch.stop();
    formatFollower.stop();

    // Wake the analysis thread so it sees the exit flag, and wait for it.
    signalThreadShouldExit();
    wakeEvent.signal();
    stopThread (-1);

    shutdownAudio();
    stopFilteredRecording();
    recorderControl->detachFromDevice();
    if (recorderControl->isWriting())
        recorderControl->closeRecording(); // the file stays complete in the private folder

    if (analysis.evaluator.isAdaptive())
        saveStringThresholds();
    // Saves are written on the settings' own thread: the process may end with
    // _exit right after this (its display gone), so wait for what is handed over.
    config->flush();
}

//==============================================================================
bool TunerEngine::setupAudio()
{
    bool opened = false;

    // Only a readable, well-formed state file counts; anything else at its name
    // (a FIFO, a link to a device, a huge or damaged file) is as if absent.
    if (audioStateFile.getFullPathName().isNotEmpty())
    {
        corvane::settingsFiles::removeStaleTemporaries (audioStateFile); // what a kill during its save left
        audioStateXml = corvane::settingsFiles::readXmlFile (audioStateFile).root;
    }
    if ((audioStateFileExisted = audioStateXml != nullptr))
    {
        const auto error = deviceManager.initialise (1, 1, audioStateXml.get(), true);
        opened = error.isEmpty() || findUsableAudioDevice();
    }
    else
    {
        const auto error = deviceManager.initialise (1, 1, nullptr, true);
        opened = error.isEmpty() || findUsableAudioDevice();
    }

    if (opened)
    {
        setAudioChannels (1, 1, nullptr);
        audioSetup = deviceManager.getAudioDeviceSetup();
        opened = audioSetup.inputDeviceName.isNotEmpty() || findUsableAudioDevice();
    }

    if (! opened)
    {
        deviceManager.closeAudioDevice(); // the shell ends the program once the user has read why (EngineWarning::endsTheProgram)
        return false;
    }

    audioDeviceTypeName = deviceManager.getCurrentAudioDeviceType();

    if (auto* device = deviceManager.getCurrentAudioDevice())
    {
        if (! audioStateFileExisted)
        {
            const auto bufferSizes = device->getAvailableBufferSizes();
            const auto rates = device->getAvailableSampleRates();
            const auto chosen = corvane::chooseFirstStartSetup ({ bufferSizes.begin(), bufferSizes.end() }, { rates.begin(), rates.end() });

            auto setup = deviceManager.getAudioDeviceSetup();
            setup.bufferSize = chosen.bufferSize;
            setup.sampleRate = chosen.sampleRate;
            const auto error = deviceManager.setAudioDeviceSetup (setup, true);
            if (error.isNotEmpty())
                warn ({ "Error when trying to\nconfigure audio!", error, { "OK", "Cancel" } });

            audioBufferSize = chosen.bufferSize;
            audioSampleRate = chosen.sampleRate;
        }
        else
        {
            // The device was opened from the saved state before the engine listened
            // to its change messages: take block size and rate from the device.
            audioBufferSize = device->getCurrentBufferSizeSamples();
            audioSampleRate = device->getCurrentSampleRate();
        }
    }

    writeAudioState();
    deviceManager.addChangeListener (this);
    startThread (juce::Thread::Priority::low);
    deviceWatch.start();
    formatFollower.start();
    return true;
}

bool TunerEngine::findUsableAudioDevice()
{
    for (auto* type : deviceManager.getAvailableDeviceTypes())
    {
        type->scanForDevices();
        const auto outputs = type->getDeviceNames (false);
        const auto inputs = type->getDeviceNames (true);

        for (auto& output : outputs)
        {
            for (auto& input : inputs)
            {
                deviceManager.setCurrentAudioDeviceType (type->getTypeName(), true);

                auto setup = deviceManager.getAudioDeviceSetup();
                setup.outputDeviceName = output;
                setup.inputDeviceName = input;
                setup.sampleRate = 44100.0;
                if (deviceManager.setAudioDeviceSetup (setup, true).isNotEmpty())
                    continue;

                auto* device = deviceManager.getCurrentAudioDevice();
                if (device == nullptr || ! corvane::isSupportedDeviceRate (device->getCurrentSampleRate()))
                    continue;

                auto state = deviceManager.createStateXml();
                setAudioChannels (1, 1, state.get());

                if (deviceManager.getAudioDeviceSetup().inputDeviceName.isNotEmpty())
                    return true;
            }
        }
    }

    warn ({ "Found no usable audio device!", "Try to connect another\naudio device", { "Quit" }, true });
    return false;
}

void TunerEngine::followDeviceFormat (int blockSize, double rate)
{
    const bool rateChanged = rate != audioSampleRate;
    audioBufferSize = blockSize;
    audioSampleRate = rate;
    std::fprintf (stderr, "Corvane: the audio device now runs blocks of %d samples at %g Hz\n", blockSize, rate);

    // The callback has handled blocks of any length all along; the tones' fade
    // ramp is one block long, and the analysis is configured for the rate.
    followDeviceBlockAndRate (blockSize, rate);
    if (rateChanged && ! setSampleRate (rate) && refusedRate.exchange (rate) != rate)
        warn ({ "Illegal sample rate", "Illegal sample rate: " + juce::String ((juce::int64) rate), { "OK", "Cancel" } });
}

void TunerEngine::changeListenerCallback (juce::ChangeBroadcaster*)
{
    auto setup = deviceManager.getAudioDeviceSetup();
    const bool changed = setup.sampleRate != audioSampleRate || setup.bufferSize != audioBufferSize ||
        deviceManager.getCurrentAudioDeviceType() != audioDeviceTypeName;
    auto* device = deviceManager.getCurrentAudioDevice();

    if (changed && device != nullptr)
    {
        audioDeviceTypeName = deviceManager.getCurrentAudioDeviceType();
        audioBufferSize = setup.bufferSize;
        audioSampleRate = setup.sampleRate;

        if (audioSampleRate < 44100.0)
        {
            auto rates = device->getAvailableSampleRates();
            std::sort (rates.begin(), rates.end());
            for (auto r : rates)
            {
                if (r >= 44100.0)
                {
                    setup.sampleRate = r;
                    deviceManager.setAudioDeviceSetup (setup, true);
                    setup = deviceManager.getAudioDeviceSetup();
                    audioDeviceTypeName = deviceManager.getCurrentAudioDeviceType();
                    audioBufferSize = setup.bufferSize;
                    audioSampleRate = setup.sampleRate;
                    break;
                }
            }
        }

        followDeviceBlockAndRate (audioBufferSize, audioSampleRate);
        if (! setSampleRate (setup.sampleRate))
        {
            // prepareToPlay may have said so already for this rate: once is enough.
            if (refusedRate.exchange (setup.sampleRate) != setup.sampleRate)
                warn ({ "Illegal sample rate", "Illegal sample rate", { "OK", "Cancel" } });
            return; // keep the previous analysis configuration; the state is not written
        }
    }

    writeAudioState();
}

void TunerEngine::writeAudioState()
{
    // A device that stopped reports rate 0: keep the last state that worked.
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr || ! device->isOpen() || device->getCurrentSampleRate() <= 0.0)
        return;

    audioStateXml = deviceStateXml (deviceManager);
    if (audioStateXml != nullptr)
        corvane::settingsFiles::writeXmlFile (*audioStateXml, audioStateFile); // leaves a read-only file as it is
}

void TunerEngine::deviceStopped()
{
    warn (
        { deviceStoppedTitle,
          "The audio device stopped working.\nThe tuner goes on as soon as it is back,\nor choose another device on the Audio Control tab.",
          { "OK" } });
}

void TunerEngine::deviceRestarted()
{
    writeAudioState();
    // The box saying it stopped would cover the window while the tuner reads again.
    tell ([] (EngineListener& l) { l.warningWithdrawn (deviceStoppedTitle); });
}

void TunerEngine::timerCallback()
{
    auto* device = deviceManager.getCurrentAudioDevice();
    if (! corvane::platformHasMicrophonePermission() || device == nullptr)
        return;

    switch (corvane::microphoneAccessStatus (device))
    {
        case corvane::MicrophoneStatus::restricted:
        case corvane::MicrophoneStatus::granted: stopTimer(); break;
        case corvane::MicrophoneStatus::denied:
            stopTimer();
            warn ({ "Access to audio input device\nNOT granted!",
                    "You might try to\nEnbale corvane in\nSystem Preferences -> Security & Privacy -> Privacy -> "
                    "Microphone\nOr UNinstall\nand REinstall corvane",
                    { "OK" } });
            break;
        case corvane::MicrophoneStatus::undecided: break;
    }
}
