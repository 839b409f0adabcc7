#pragma once

#include "DeviceFormatFollower.h"
#include "DeviceWatch.h"
#include "DisplayPanelHooks.h"
#include "SoundPanelHooks.h"
#include "analysis/BackgroundMeasurement.h"
#include "engine/TunerAnalysis.h"
#include "analysis/TunerPicture.h"
#include "config/TuningSettings.h"
#include "config/xmlCorvaneConfig.h"
#include "recorder/AudioRecorderControl.h"
#include "recorder/FilteredRecordingFeed.h"
#include "tones/ToneSynth.h"
#include "ui/progress/zorNotModalProgressWindow.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <mutex>

/**
    The tuning engine and the component of the "Tune" tab.

    - Audio source of the device: every block goes through the analysis signal
      path (band-pass decimation, hum notch, Goertzel banks, FFT frame) and then
      the output stage (input monitoring gain and mute, output mute, channel copy).
    - Owner of the analysis thread "Tune_Spectrogram_Drawings", which runs one
      analysis pass per completed frame and draws the tuner picture.
    - Listener of the device manager: follows device changes and keeps
      "audioState.Xml" up to date.
    - Holder of the settings that the panels change.

    Threads and hand-offs:
    - Message thread: construction, device set-up and changes, every setter,
      paint, destruction.
    - Audio thread: getNextAudioBlock. Reconfiguration of the signal path happens
      on the message thread under `signalPathLock`, which the audio thread only
      tries: while it is held, a block skips its analysis (never waits).
    - Analysis thread: waits on `wakeEvent`, which the audio side signals after a
      frame hand-off (SignalPath publishes the frame with a release store of its
      frameReady flag). A pass holds the message-manager lock, then
      `analysisLock`; the message thread takes only `analysisLock`, so the two
      never deadlock.
    - Settings read by the audio or analysis thread are std::atomic.
*/
class tuneComponent : public juce::ChangeListener,
                      private juce::Thread,
                      private juce::AsyncUpdater,
                      public juce::AudioAppComponent,
                      public zorNotModalProgressWindowCallBacks,
                      public juce::ModalComponentManager::Callback,
                      private juce::Timer,
                      private corvane::SignalPath::FrameListener
{
public:
    /** `stateFolder` holds "audioState.Xml" (by default the settings folder). */
    explicit tuneComponent (std::shared_ptr<xmlCorvaneConfig> config, std::shared_ptr<juce::AudioDeviceManager> deviceManager,
                            const juce::File& stateFolder = xmlCorvaneConfig::defaultFolder());
    ~tuneComponent() override;

    /** For a process that must end at once (its display is gone): stops the
        device watch and the analysis thread, takes the engine and the recorder
        off the audio device, completes a recording and saves the thresholds.
        The device itself stays open: closing it waits on the sound server,
        which may be going away at the same moment (the framework's JACK device
        is then closed by the server's notice on another thread, and deleting it
        here could pull it from under that thread); the server drops the client
        when the process ends. Message thread; runs once (the destructor runs it
        too, then closes the device). */
    void finishWithoutClosingDevice();

    // ---- device ---------------------------------------------------------------
    /** Opens the audio device (saved state or a usable default) and starts the
        analysis thread. False when no device works; the program is then ending. */
    bool setupAudio();
    bool findUsableAudioDevice();
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    // ---- audio callback -------------------------------------------------------
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo&) noexcept override;
    void releaseResources() override {}

    /** Configures the analysis for a device rate; false for an unsupported rate. */
    bool setSampleRate (double rate);
    /** Applies the 50/60 Hz choice for a rate, keeping the filter history. */
    bool selectHumFilter (double rate);
    /** Selects the hum filter for the rate the analysis is configured for. */
    void applyHumFilterChoice();

    // ---- analysis -------------------------------------------------------------
    void setSpectrumEnabled (bool enable);
    void setFftOrder (int order);
    void setNoCalcsInAverage (int n);
    void setAdaptiveWindowBuffers (int buffers);
    void setAdaptiveThreshold (bool on);
    void setThresholdForAllStrings (double value);
    void saveStringThresholds();
    bool setShownFrequencyRange (int low, int high);
    void buildGoertzelBanks();
    void buildStringStates();
    void startBackgroundMeasurement();

    /** Runs one analysis pass when the audio side has handed over a frame (what
        the analysis thread does after each wake-up); false when none was ready. */
    bool processReadyFrame();

    // ---- tuning (Tuning panel) ------------------------------------------------------
    /** Applies the "TUNING" settings section (bad values become defaults). */
    void loadTuningSettings();
    /** Applies and stores a tuning, reference pitch, capo and readout; nothing
        changes when the tuning cannot be read, and the message says why (empty
        on success). */
    juce::String setTuningSettings (const corvane::TuningSettings& settings);
    const corvane::TuningSettings& getTuningSettings() const { return tuningSettings; }
    /** Empty, or the sentence telling that the chosen hum filter weakens strings of the tuning. */
    juce::String humNotchWarning() const;

    // ---- reference tones (Sound Control panel) ------------------------------------
    void setStringTones (const corvane::ToneSynth::ToneStates& states);
    void fadeAllTones (bool fadeOut);
    /** Fades the tones out (or back in) and then silences (or frees) the output. */
    void setMuteOutput (bool mute);
    /** The tone synthesis; its gains, amplitude and mutes are the panel's to set. */
    corvane::ToneSynth tones;

    // ---- recording (Sound Control panel) ---------------------------------------------
    std::shared_ptr<AudioRecorderControl> getRecorderControl() const { return recorderControl; }
    /** Records the analysis signal instead of the raw input: takes the recorder off
        the device and feeds it blocks of one frame at the analysis rate. */
    void startFilteredRecording();
    /** Ends the filtered feed (putting the recorder back on the device is the caller's step). */
    void stopFilteredRecording();
    bool isFilteredRecording() const;
    bool isRecorderOnDevice() const;
    void putRecorderOnDevice();

    /** The Sound Control panel, held weakly: told when a rate change ends the tones. */
    void setSoundControlPanel (std::weak_ptr<corvane::SoundPanelHooks> panel);

    /** The Display Control panel, held weakly: calls are skipped once it is gone. */
    void setDisplayPanel (std::weak_ptr<corvane::DisplayPanelHooks> panel) { displayPanel = std::move (panel); }
    void setImpulseTestMode (bool on) { analysis.signalPath.impulseTestMode = on; }
    bool getImpulseTestMode() const { return analysis.signalPath.impulseTestMode.load(); }

    /** Set by the panel's loadSettings and list fills (see DisplayPanelHooks). */
    std::atomic<bool> displaySettingsLoaded { false };
    std::atomic<bool> sampleRateKnown { false };
    std::atomic<bool> adaptiveChoicesPending { false };
    std::atomic<bool> adaptiveChoicesShown { false };
    std::atomic<bool> fftOrderChoicesShown { false };

    // ---- component ------------------------------------------------------------
    void paint (juce::Graphics&) override;
    void resized() override;
    void parentSizeChanged() override;
    void modalStateFinished (int) override {}

    // ---- state the panels and tests read --------------------------------------
    corvane::TunerAnalysis& getAnalysis() { return analysis; }
    double getAudioSampleRate() const { return audioSampleRate; }
    int getAudioBufferSize() const { return audioBufferSize; }
    bool isAnalysisThreadRunning() const { return isThreadRunning(); }
    juce::String getAnalysisThreadName() const { return getThreadName(); }
    int getPassCount() const { return passCount.load(); }
    const corvane::DeviceWatch& getDeviceWatch() const { return deviceWatch; }
    bool isMeasuringBackground() const { return background.isRunning(); }
    std::shared_ptr<zorNotModalProgressWindow> getCalibrationProgressWindow() const { return calibrationProgressWindow; }
    bool isAdaptive() const { return analysis.evaluator.isAdaptive(); }
    /** The range the user chose (the picture widens it when a tuning needs more). */
    int getLowestShownHz() const { return analysis.getUserLowestHz(); }
    int getHighestShownHz() const { return analysis.getUserHighestHz(); }
    int getPictureLowestHz() const { return analysis.scale.lowestShownHz; }
    int getPictureHighestHz() const { return analysis.scale.highestShownHz; }
    double getAnalysisSampleRate() const { return analysis.signalPath.getAnalysisRate(); }
    int getNoCalcsInAverage() const { return analysis.noCalcsInAverage; }
    bool isSpectrumEnabled() const { return analysis.signalPath.isSpectrumEnabled(); }
    int getFftOrder() const { return analysis.signalPath.getFftOrder(); }

    // ---- settings written by the panels (read by the audio/analysis threads) ---
    std::atomic<float> inputGain { 0.0f };
    std::atomic<bool> muteInput { true };
    std::atomic<bool> muteOutput { false };
    std::atomic<bool> showIndicators { true };
    std::atomic<bool> showSpectrum { true };
    std::atomic<bool> showThreshold { false };
    std::atomic<bool> showFFTMaxIndictr { false };
    std::atomic<bool> showStringsOffTuneValues { false };
    std::atomic<bool> offTuneInCents { false };
    std::atomic<double> inTuneCents { 2.0 };
    std::atomic<bool> use50HzFilter { false };
    // The signal path holds the two that the audio thread reads; these are the
    // same atomics under the engine's names, so there is one truth.
    std::atomic<bool>& use60HzFilter;
    std::atomic<bool>& humFilterOn;

    static constexpr int pictureWidth = corvane::TunerPictureSize::width;
    static constexpr int pictureHeight = corvane::TunerPictureSize::height;
    /** Block size before a device reported one. */
    static constexpr int unknownBufferSize = -10;

private:
    bool finished = false; // finishWithoutClosingDevice ran
    void run() override;
    void handleAsyncUpdate() override;
    void timerCallback() override;
    void frameHandedOver() noexcept override;

    /** One pass over the ready frame, which it then releases; false when the
        frame was gone once the locks were taken, or the thread is exiting. */
    bool analysisPass();
    void initPanelAdaptiveChoicesOnce();
    void refillPanelAdaptiveChoices();
    /** Runs `call` on the panel when it still exists (directly on the message
        thread, else posted to it). */
    void withDisplayPanel (std::function<void (corvane::DisplayPanelHooks&)> call);
    void measureBackgroundStep();
    /** The fade ramp for the block size, and the oscillators for the rate (a new
        rate ends every tone at once and resets the panel's tone buttons). */
    void followDeviceBlockAndRate (int blockSize, double rate);
    /** The running device's block size or rate changed without the manager knowing
        (a JACK server's quantum or rate): the engine follows and says so on stderr. */
    void followDeviceFormat (int blockSize, double rate);
    void drawDisplay();
    void writeAudioState();
    void deviceStopped();
    void deviceRestarted();
    void monitorInput (const juce::AudioSourceChannelInfo&) noexcept;
    std::array<long double, corvane::numStrings> thresholdsFromSettings() const;
    void applyTuningSettings (const corvane::TuningSettings& settings);
    juce::XmlElement* displaySettings() const { return config != nullptr ? config->getDisplayControl() : nullptr; }

    std::shared_ptr<xmlCorvaneConfig> config;
    std::shared_ptr<juce::AudioDeviceManager> deviceManagerOwner; // keeps the manager alive as long as the engine

    juce::AudioDeviceManager::AudioDeviceSetup audioSetup;
    juce::String audioDeviceTypeName;
    int audioBufferSize = unknownBufferSize;
    double audioSampleRate = 0.0;
    juce::File audioStateFile;
    std::unique_ptr<juce::XmlElement> audioStateXml;
    bool audioStateFileExisted = false;

    corvane::TunerAnalysis analysis;
    corvane::TuningSettings tuningSettings; // message thread
    corvane::BackgroundMeasurement background;
    std::shared_ptr<zorNotModalProgressWindow> calibrationProgressWindow;

    juce::Image displayImage;
    corvane::TunerPicture picture { displayImage }; // drawn only by the analysis pass
    std::weak_ptr<corvane::DisplayPanelHooks> displayPanel;

    /** The recorder, for the program's life; the filtered feed and the sink the
        signal path hands every analysis sample to (audio thread, never blocks). */
    std::shared_ptr<AudioRecorderControl> recorderControl = std::make_shared<AudioRecorderControl>();
    corvane::FilteredRecordingFeed filteredFeed;
    struct FilteredFeedSink : corvane::SignalPath::AnalysisSampleSink
    {
        explicit FilteredFeedSink (corvane::FilteredRecordingFeed& f)
            : feed (f)
        {}
        void analysisSample (float y) noexcept override;
        void frameCompleted() noexcept override;
        corvane::FilteredRecordingFeed& feed;
    } filteredFeedSink { filteredFeed };
    /** A new frame length or analysis rate while the filtered feed runs. */
    void restartFilteredFeed();
    std::weak_ptr<corvane::SoundPanelHooks> soundControlPanel;

    /** Both locks a reconfiguration of the analysis takes, in their order: while
        it lives the analysis pass waits and the audio side skips its analysis.
        Message thread. */
    class ReconfigurationLock
    {
    public:
        explicit ReconfigurationLock (tuneComponent& engine)
            : analysisGuard (engine.analysisLock),
              audioGuard (engine.signalPathLock)
        {}

    private:
        // The one the pass holds comes first, so the audio side skips blocks only
        // for the change itself, not while a pass finishes.
        const juce::ScopedLock analysisGuard;
        const std::lock_guard<std::mutex> audioGuard;
    };

    juce::CriticalSection analysisLock;
    /** The audio thread only try_locks it (try_lock and unlock never wait) and
        skips a block's analysis when a reconfiguration holds it. */
    std::mutex signalPathLock;
    juce::WaitableEvent wakeEvent; // auto-reset: one signal wakes one wait
    std::atomic<int> passCount { 0 };

    /** Unsupported device rate already reported (0: none), so it is said once.
        Written by prepareToPlay (device start, any thread) and the message thread. */
    std::atomic<double> refusedRate { 0.0 };

    corvane::DeviceWatch deviceWatch { deviceManager, { [this] { deviceStopped(); }, [this] { deviceRestarted(); } } };
    corvane::DeviceFormatFollower formatFollower { deviceManager,
                                                   [this] {
                                                       return std::pair { audioBufferSize, audioSampleRate };
                                                   },
                                                   [this] (int blockSize, double rate) { followDeviceFormat (blockSize, rate); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (tuneComponent)
};
