#pragma once

#include "DeviceFormatFollower.h"
#include "DeviceWatch.h"
#include "EngineEvents.h"
#include "SnapshotExchange.h"
#include "analysis/BackgroundMeasurement.h"
#include "analysis/DisplaySwitches.h"
#include "analysis/TunerSnapshot.h"
#include "config/SettingsSection.h"
#include "config/TuningSettings.h"
#include "config/xmlCorvaneConfig.h"
#include "engine/TunerAnalysis.h"
#include "recorder/AudioRecorderControl.h"
#include "recorder/FilteredRecordingFeed.h"
#include "tones/ToneSynth.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <optional>
#include <mutex>

namespace corvane
{

/**
    The tuning engine, with no window: the device's audio source, the signal
    path, the reference tones, the recorder's feed and the analysis thread.

    - Audio source of the device: every block goes through the analysis signal
      path (band-pass decimation, hum notch, Goertzel banks, FFT frame) and then
      the output stage (input monitoring gain and mute, output mute, channel copy).
    - Owner of the analysis thread "Tune_Spectrogram_Drawings", which runs one
      analysis pass per completed frame and publishes what it found as a
      TunerSnapshot; the Tune tab pulls the newest one when it repaints.
    - Listener of the device manager: follows device changes and keeps
      "audioState.Xml" up to date.
    - Writer of the "DISPLAYCONTROL" and "TUNING" settings sections: the Display
      Control and Tuning panels ask the engine, which applies and stores; a
      listener of the "SOUNDCONTROL" levels and the "AUDIOCONTROL" hum filter,
      which their panels store.

    Threads and hand-offs:
    - Message thread: construction, device set-up and changes, every setter,
      pullSnapshot, the events to listeners, destruction.
    - Audio thread: getNextAudioBlock. Reconfiguration of the signal path happens
      on the message thread under `signalPathLock`, which the audio thread only
      tries: while it is held, a block skips its analysis (never waits).
    - Analysis thread: waits on `wakeEvent`, which the audio side signals after a
      frame hand-off (SignalPath publishes the frame with a release store of its
      frameReady flag). A pass holds `analysisLock` only, never the
      message-manager lock: the message thread never waits for it except in a
      setter that reshapes the analysis. The pass ends by copying its readings
      into the snapshot exchange (a triple buffer: neither side waits), and hands
      the background measurement's result to the message thread, which stores it.
    - The settings store is the message thread's: what the audio or analysis
      thread needs of it, the engine copies into std::atomic members (levels,
      hum filter) or into the analysis under its locks (thresholds, frame).
*/
class TunerEngine : public juce::ChangeListener,
                    public juce::AudioSource,
                    private juce::Thread,
                    private juce::AsyncUpdater,
                    private juce::Timer,
                    private SignalPath::FrameListener
{
public:
    /** `stateFolder` holds "audioState.Xml" (by default the settings folder). */
    explicit TunerEngine (std::shared_ptr<xmlCorvaneConfig> config, std::shared_ptr<juce::AudioDeviceManager> deviceManager,
                          const juce::File& stateFolder = xmlCorvaneConfig::defaultFolder());
    ~TunerEngine() override;

    /** For a process that must end at once (its display is gone): stops the
        device watch and the analysis thread, takes the engine and the recorder
        off the audio device, completes a recording and saves the thresholds.
        The device itself stays open: closing it waits on the sound server,
        which may be going away at the same moment (closing a JACK client asks
        the server, which may not answer while it ends); the server drops the
        client when the process ends. Message thread; runs once (the destructor runs it
        too, then closes the device). */
    void finishWithoutClosingDevice();

    // ---- events ---------------------------------------------------------------
    /** Warnings, the background measurement's progress and the changes the
        panels follow (EngineEvents.h). Message thread; a listener removes itself
        before it is destroyed. */
    void addListener (EngineListener* listener) { listeners.add (listener); }
    void removeListener (EngineListener* listener) { listeners.remove (listener); }

    // ---- device ---------------------------------------------------------------
    /** The warning's title while the device is stopped; withdrawn when it is back. */
    static constexpr const char* deviceStoppedTitle = "Audio device stopped";

    /** Opens the audio device (saved state or a usable default) and starts the
        analysis thread. False when no device works: the warning that says so
        asks the shell to end the program (EngineWarning::endsTheProgram). */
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
    /** Auto Calibrate: measures the background over the next frames; listeners
        hear of the start at once and of the end once the result is stored. */
    void startBackgroundMeasurement();
    /** How far the running background measurement is (0..1). Any thread. */
    float getBackgroundProgress() const { return backgroundProgress.load(); }

    /** Runs one analysis pass when the audio side has handed over a frame; false
        when none was ready. */
    bool processReadyFrame();
    /** What the analysis thread does after each wake-up: a pass when a frame is
        ready, else the readings brought up to date between passes. True when a
        snapshot was published. */
    bool processWakeUp();

    /** The newest pass's readings when one was published since the last call,
        else nullptr. Never waits. The snapshot stays valid and unchanged until
        the next call. One reader: the message thread. */
    const TunerSnapshot* pullSnapshot() noexcept { return snapshots.pull() ? &snapshots.newest() : nullptr; }

    // ---- tuning (Tuning panel) ------------------------------------------------------
    /** Applies the "TUNING" settings section (bad values become defaults). */
    void loadTuningSettings();
    /** Applies and stores a tuning, reference pitch, capo and readout; nothing
        changes when the tuning cannot be read, and the message says why (empty
        on success). */
    juce::String setTuningSettings (const TuningSettings& settings);
    const TuningSettings& getTuningSettings() const { return tuningSettings; }
    /** Empty, or the sentence telling that the chosen hum filter weakens strings of the tuning. */
    juce::String humNotchWarning() const;

    // ---- reference tones (Sound Control panel) ------------------------------------
    void setStringTones (const ToneSynth::ToneStates& states);
    void fadeAllTones (bool fadeOut);
    /** Fades the tones out (or back in) and then silences (or frees) the output. */
    void setMuteOutput (bool mute);
    void allTonesOff() { tones.allTonesOff(); }
    /** The tone synthesis, to look at; its levels follow the stored ones. */
    const ToneSynth& getTones() const { return tones; }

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

    /** The impulse test ("showFilter"): the picture shows the filters' response. */
    void setImpulseTestMode (bool on);
    bool getImpulseTestMode() const { return analysis.signalPath.impulseTestMode.load(); }

    // ---- state the panels and tests read --------------------------------------
    TunerAnalysis& getAnalysis() { return analysis; }
    double getAudioSampleRate() const { return audioSampleRate; }
    int getAudioBufferSize() const { return audioBufferSize; }
    /** False until a supported device rate has configured the analysis. */
    bool hasSampleRate() const { return sampleRateKnown.load(); }
    /** How long one analysis frame lasts, in seconds. */
    float getSecondsPerFrame() const { return analysis.scale.secondsPerFrame(); }
    bool isAnalysisThreadRunning() const { return isThreadRunning(); }
    juce::String getAnalysisThreadName() const { return getThreadName(); }
    int getPassCount() const { return passCount.load(); }
    const DeviceWatch& getDeviceWatch() const { return deviceWatch; }
    bool isMeasuringBackground() const { return background.isRunning(); }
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

    // ---- what the picture shows (Display Control panel; stored here) ----------
    enum class ShownLayer
    {
        indicators,      // "showIndicators"
        spectrum,        // "showSpectrum"
        threshold,       // "showThreshold"
        fftMaxIndicator, // "showFFTMaxIndictr"
        offTuneValues    // "showStringsOffTuneValues"
    };
    void setShown (ShownLayer layer, bool on);
    bool isShown (ShownLayer layer) const;
    /** The picture's switches the engine holds (the readout's unit and in-tune
        range among them); the snapshot's own (spectrum computed, test mode,
        flat names) are filled from it. Message thread. */
    DisplaySwitches getDisplaySwitches (const TunerSnapshot& snapshot) const;

    // ---- levels (read by the audio thread; the Sound Control panel stores them) ---
    enum class SoundLevel
    {
        strings, // the reference tones
        input,   // the monitored input
        output   // everything played
    };
    float getInputGain() const { return inputGain.load(); }
    bool isInputMuted() const { return muteInput.load(); }
    bool isOutputMuted() const { return muteOutput.load(); }

    // ---- hum filter (the Audio Control panel stores the choice) ------------------
    /** The hum notch: off, or against mains of 50 or 60 Hz. */
    void setHumFilter (int mainsHz);
    /** 0 (off), 50 or 60. */
    int getHumFilterHz() const { return humFilterOn.load() ? (use60HzFilter.load() ? 60 : 50) : 0; }

    /** Block size before a device reported one. */
    static constexpr int unknownBufferSize = -10;

private:
    // Written by the engine only (setHumFilter). The signal path holds the two
    // that the audio thread reads; these are the same atomics under the
    // engine's names, so there is one truth.
    std::atomic<bool> use50HzFilter { false };
    std::atomic<bool>& use60HzFilter;
    std::atomic<bool>& humFilterOn;
    // The levels the audio thread reads, copied from the store by applyStoredLevel.
    std::atomic<float> inputGain { 0.0f };
    std::atomic<bool> muteInput { true };
    std::atomic<bool> muteOutput { false };
    // The picture's switches and readout (message thread: setShown, the tuning).
    bool showIndicators = true;
    bool showSpectrum = true;
    bool showThreshold = false;
    bool showFFTMaxIndictr = false;
    bool showStringsOffTuneValues = false;
    bool offTuneInCents = false;
    bool offTuneStrobe = false;
    double inTuneCents = 2.0;

    ToneSynth tones;

    bool finished = false; // finishWithoutClosingDevice ran
    void run() override;
    void handleAsyncUpdate() override;
    void timerCallback() override;
    void frameHandedOver() noexcept override;
    void readingHopEnded() noexcept override;

    /** One pass over the ready frame, which it then releases; false when the
        frame was gone once the lock was taken. */
    bool analysisPass();
    /** Analysis thread, under analysisLock: copies the pass's readings into the
        exchange's free slot and hands it over. */
    void publishSnapshot();
    /** Analysis thread, between passes: brings the readings up to date and, while
        a string or a note sounds (or just stopped), publishes them beside the
        last pass's picture. Silence publishes nothing, so an idle tuner's tab does
        not repaint. False when nothing was published. */
    bool readingsBetweenPasses();
    /** Analysis thread, under analysisLock: the last pass's snapshot with the
        current readings, handed over. */
    void publishReadings();
    /** Tells the listeners of an event: at once on the message thread, else
        posted there (handleAsyncUpdate) so that no other thread waits for them. */
    void tell (std::function<void (EngineListener&)> event);
    /** Tells the listeners from the message loop, whatever thread this is. */
    void tellLater (std::function<void (EngineListener&)> event);
    void measureBackgroundStep();
    /** Message thread: stores a finished measurement's thresholds and tells the listeners. */
    void storeBackgroundResult();
    void warn (EngineWarning warning);
    /** The fade ramp for the block size, and the oscillators for the rate (a new
        rate ends every tone at once and resets the panel's tone buttons). */
    void followDeviceBlockAndRate (int blockSize, double rate);
    /** The running device's block size or rate changed without the manager knowing
        (a JACK server's quantum or rate): the engine follows and says so on stderr. */
    void followDeviceFormat (int blockSize, double rate);
    /** Puts the engine on the device as its audio source (opening the device
        from `state` when given, else only choosing the channels); what the
        framework's AudioAppComponent does. */
    void setAudioChannels (int numInputChannels, int numOutputChannels, const juce::XmlElement* state);
    void shutdownAudio();
    void writeAudioState();
    void deviceStopped();
    void deviceRestarted();
    void monitorInput (const juce::AudioSourceChannelInfo&) noexcept;
    /** The thresholds the store holds ("globalThresholdForShowing" and the
        per-string keys). Message thread. */
    std::array<long double, numStrings> thresholdsInStore() const;
    /** Stores the strings' thresholds and where they came from; message thread. */
    void storeThresholds (const std::array<long double, numStrings>& thresholds, ThresholdSource source);
    void applyTuningSettings (const TuningSettings& settings);
    /** Applies the stored levels and hum filter and listens to their keys. */
    void followStoredSettings();
    /** One level's stored mute and gain; `atStart`: the first time, when a
        muted level's gain is set to 0. */
    void applyStoredLevel (SoundLevel level, bool atStart);
    void changeMute (SoundLevel level, bool muted);
    void applyStoredHumFilter();
    /** Stores one "DISPLAYCONTROL" choice and saves the file. */
    template <typename T>
    void storeDisplayChoice (const char* key, T value);

    std::shared_ptr<xmlCorvaneConfig> config;
    /** The sections the engine writes (the panels ask the engine). */
    SettingsSection displaySection;
    SettingsSection tuningSection;
    /** The levels and the hum filter: their panels store them, the engine listens. */
    std::vector<SettingsStore::Subscription> storeSubscriptions;
    std::shared_ptr<juce::AudioDeviceManager> deviceManagerOwner; // keeps the manager alive as long as the engine
    juce::AudioDeviceManager& deviceManager;
    juce::AudioSourcePlayer audioSourcePlayer;

    juce::AudioDeviceManager::AudioDeviceSetup audioSetup;
    juce::String audioDeviceTypeName;
    int audioBufferSize = unknownBufferSize;
    double audioSampleRate = 0.0;
    juce::File audioStateFile;
    std::unique_ptr<juce::XmlElement> audioStateXml;
    bool audioStateFileExisted = false;

    TunerAnalysis analysis;
    TuningSettings tuningSettings; // message thread
    /** The thresholds as stored, which a rebuilt analysis starts from: written by
        the message thread under analysisLock, read under it by whoever
        reconfigures (a device start may, on its own thread). */
    std::array<long double, numStrings> storedThresholds {};
    BackgroundMeasurement background;
    std::atomic<float> backgroundProgress { 0.0f };

    /** The pass's readings for the Tune tab: written by the analysis thread, read
        by the message thread (pullSnapshot). */
    SnapshotExchange<TunerSnapshot> snapshots;
    /** The last pass's snapshot, which the readings between passes are published
        beside (the ready frame is the audio side's again by then). Analysis
        thread, under analysisLock. */
    TunerSnapshot lastPassSnapshot;
    int lastPassRecordsVersion = -1;
    long readingCount = 0;
    bool lastPublishedLive = false;
    /** Counts changes of the strings' targets and of the shown range, under
        analysisLock, so the snapshot tells the picture to move its string marks. */
    int stringMarksVersion = 0;

    /** A finished background measurement's thresholds, from the analysis thread
        to the message thread: written under `resultLock` (held only to copy six
        values), announced by `backgroundResultReady` and an async update. */
    std::mutex resultLock;
    std::array<long double, numStrings> backgroundResult {};
    std::atomic<bool> backgroundResultReady { false };
    /** Events raised off the message thread (device starts, the analysis
        thread), told from handleAsyncUpdate. `eventsLock` is held only to add
        or take them; never on the audio callback. */
    std::mutex eventsLock;
    std::vector<std::function<void (EngineListener&)>> pendingEvents;
    juce::ListenerList<EngineListener> listeners;
    /** Set once a supported rate configured the analysis (any thread). */
    std::atomic<bool> sampleRateKnown { false };

    /** The recorder, for the program's life; the filtered feed and the sink the
        signal path hands every analysis sample to (audio thread, never blocks). */
    std::shared_ptr<AudioRecorderControl> recorderControl = std::make_shared<AudioRecorderControl>();
    FilteredRecordingFeed filteredFeed;
    struct FilteredFeedSink : SignalPath::AnalysisSampleSink
    {
        explicit FilteredFeedSink (FilteredRecordingFeed& f)
            : feed (f)
        {}
        void analysisSample (float y) noexcept override;
        void frameCompleted() noexcept override;
        FilteredRecordingFeed& feed;
    } filteredFeedSink { filteredFeed };
    /** A new frame length or analysis rate while the filtered feed runs. */
    void restartFilteredFeed();

    /** Both locks a reconfiguration of the analysis takes, in their order: while
        it lives the analysis pass waits and the audio side skips its analysis.
        Message thread. */
    class ReconfigurationLock
    {
    public:
        explicit ReconfigurationLock (TunerEngine& engine)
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

    DeviceWatch deviceWatch { deviceManager, { [this] { deviceStopped(); }, [this] { deviceRestarted(); } } };
    DeviceFormatFollower formatFollower { deviceManager,
                                          [this] {
                                              return std::pair { audioBufferSize, audioSampleRate };
                                          },
                                          [this] (int blockSize, double rate) { followDeviceFormat (blockSize, rate); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TunerEngine)
};

} // namespace corvane
