#pragma once

#include "AudioRecorder.h"
#include "RecordingFiles.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>

/**
    Starts and stops recordings. A recording is written to
    "corvane_Audio_Recording.wav" in the user's private temporary folder
    (see RecordingFiles.h); when it stops, the save dialog "Save Audio File
    as..." proposes that name in the user's music folder, and the file is moved
    where the user chose. A cancelled dialog (or none: no window installed its
    dialog) leaves the file in the temporary folder until the next recording
    starts. The dialog is the shell's (ui/RecordingSaveDialog, installed by the
    Sound Control tab): the recorder knows no window.

    Failures are reported, never silent:
    - startRecording() returns a failed Result with the text to show (no device
      running, the temporary folder or file unusable, no WAV writer);
    - a move to the chosen place that fails keeps the recording (set aside in the
      private folder, so the next recording does not replace it) and calls
      `onWarning` with a text that names where it is.

    Everything here runs on the message thread. The control also puts the
    recorder on the device manager as an audio callback for the raw source
    (attachToDevice) and takes it off again (detachFromDevice, done by
    FilteredRecordingFeed::start for the filtered source).
*/
class AudioRecorderControl
{
public:
    static constexpr const char* temporaryFileName = "corvane_Audio_Recording.wav";
    static constexpr const char* saveDialogTitle = "Save Audio File as...";
    static constexpr const char* startFailedTitle = "Recording not started";
    static constexpr const char* saveFailedTitle = "Recording not saved";

    /** Shows a save dialog proposing `proposedFile`, then calls `closed` with the
        file chosen, or with an empty File when the dialog was cancelled. */
    using SaveChooser = std::function<void (const juce::File& proposedFile, std::function<void (const juce::File&)> closed)>;

    /** Shows a warning (title, message). */
    using WarningHandler = std::function<void (const juce::String& title, const juce::String& message)>;

    /** `privateFolder` holds the temporary file; `chooser` is the save dialog
        (none: a take stays in the temporary folder, as after a cancelled dialog). */
    explicit AudioRecorderControl (juce::File privateFolder = corvane::recording::defaultPrivateFolder(), SaveChooser chooser = {});

    /** Installs the save dialog (an empty one: none). Message thread. */
    void setSaveChooser (SaveChooser saveChooser) { chooser = std::move (saveChooser); }
    ~AudioRecorderControl();

    // ---- recording ---------------------------------------------------------------
    /** Opens a new temporary file and starts writing at the recorder's current
        rate. On failure nothing is being written and the Result carries the
        message for the user (title: startFailedTitle). */
    juce::Result startRecording();

    /** Stops writing, closes the file and offers the save dialog. False (and no
        dialog) when nothing was being recorded. */
    bool stopRecording();

    /** Stops writing and leaves the complete file in the temporary folder, without
        a dialog (for tear-down). */
    void closeRecording();

    bool isWriting() const noexcept { return recorder->isWriting(); }

    /** Called when a chosen place could not take the recording; the shell
        installs how the user is told (the Sound Control tab: a warning box).
        Unset, nothing is shown. Message thread. */
    WarningHandler onWarning;

    // ---- filtered source ----------------------------------------------------------
    /** What the filtered source holds back (the block being filled, blocks its
        thread has not written yet) is handed to the recorder by `drain`, which
        returns once all of it is written. Called before a recording starts (what
        came before Start is dropped) and before it ends (the sound up to Stop is
        in the file). Set by FilteredRecordingFeed::start, cleared by its stop. */
    void setSourceDrain (std::function<void()> drain) { sourceDrain = std::move (drain); }

    // ---- raw source ------------------------------------------------------------
    /** Makes the recorder an audio callback of `manager` (taking it off a previous one). */
    void attachToDevice (std::shared_ptr<juce::AudioDeviceManager> manager);
    /** Takes the recorder off the device manager; returns once the device no longer calls it. */
    void detachFromDevice();
    bool isOnDevice() const { return ! deviceManager.expired(); }

    // ---- state ------------------------------------------------------------------
    AudioRecorder& getRecorder() noexcept { return *recorder; }
    const std::shared_ptr<AudioRecorder> recorder;

    juce::File getPrivateFolder() const { return privateFolder; }
    juce::File getTemporaryFile() const { return privateFolder.getChildFile (temporaryFileName); }
    /** The temporary file of the recording under way; empty when none. */
    juce::File getRecordingFile() const { return recordingFile; }
    /** What the save dialog proposes: the temporary file's name in the user's
        music folder (in the home folder when there is no music folder). */
    static juce::File proposedSaveFile();

private:
    void saveRecording (const juce::File& recorded, const juce::File& chosen);
    /** Stops writing once the source has handed over everything up to now. */
    void finishWriting();

    const juce::File privateFolder;
    juce::File recordingFile;
    SaveChooser chooser;
    std::function<void()> sourceDrain;
    std::weak_ptr<juce::AudioDeviceManager> deviceManager;
    /** Expires with the control, so a dialog answered later does not reach it. */
    std::shared_ptr<AudioRecorderControl*> self = std::make_shared<AudioRecorderControl*> (this);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioRecorderControl)
};
