/*
 * Runs a take from the fresh temporary file to the place the user picks. Starting ends a take
 * under way, checks that a sample rate is known, creates the file and gives its stream to the
 * recorder. Stopping drains the source, closes the file and passes a proposed name to the chooser,
 * whose answer triggers the move. `recordingFile` is set only after a successful start, and that
 * is how stopping tells a take from nothing.
 */
#include "AudioRecorderControl.h"

AudioRecorderControl::AudioRecorderControl (juce::File folder, SaveChooser saveChooser)
    : recorder (std::make_shared<AudioRecorder>()),
      privateFolder (std::move (folder)),
      chooser (std::move (saveChooser))
{}

AudioRecorderControl::~AudioRecorderControl()
{
    detachFromDevice();
    if (isWriting())
        closeRecording();
}

void AudioRecorderControl::finishWriting()
{
    // Draining comes first because the recorder writes the blocks it receives only while its
    // writer is active; after stopWriting() the last blocks of the take would be lost.
    if (sourceDrain)
        sourceDrain();
    recorder->stopWriting();
}

juce::Result AudioRecorderControl::startRecording()
{
    finishWriting(); // a recording under way ends complete; the filtered source starts afresh
    recordingFile = juce::File();

    if (recorder->getSampleRate() <= 0.0)
        return juce::Result::fail ("Recording could not start: no audio device is running.");

    juce::String error;
    auto stream = corvane::recording::createFreshFile (privateFolder, temporaryFileName, error);
    if (stream == nullptr)
        return juce::Result::fail ("Recording could not start: " + error + ".");

    const auto started = recorder->startWriting (std::move (stream));
    if (started.failed())
    {
        // The file already exists at this point, so a failed start removes it. `recordingFile` is
        // still empty, and a later stopRecording() returns false.
        getTemporaryFile().deleteFile();
        return juce::Result::fail ("Recording could not start: " + started.getErrorMessage() + ".");
    }

    recordingFile = getTemporaryFile();
    return juce::Result::ok();
}

void AudioRecorderControl::closeRecording()
{
    finishWriting();
    recordingFile = juce::File();
}

bool AudioRecorderControl::stopRecording()
{
    finishWriting();
    // Copied before the member is cleared, since the dialog's callback needs the path after this
    // function has moved on.
    const auto recorded = recordingFile;
    recordingFile = juce::File();
    if (recorded == juce::File())
        return false;
    if (! chooser)
        return true; // no dialog: the take stays in the temporary folder

    // The callback may run after the control is destroyed. The weak pointer then fails to lock and
    // the take stays where it is.
    std::weak_ptr<AudioRecorderControl*> alive = self;
    chooser (proposedSaveFile(), [alive, recorded] (const juce::File& chosen) {
        if (chosen == juce::File())
            return; // cancelled: the recording stays in the temporary folder
        if (auto control = alive.lock())
            (*control)->saveRecording (recorded, chosen);
    });
    return true;
}

juce::File AudioRecorderControl::proposedSaveFile()
{
    auto folder = juce::File::getSpecialLocation (juce::File::userMusicDirectory);
    if (! folder.isDirectory())
        folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    return folder.getChildFile (temporaryFileName);
}

void AudioRecorderControl::saveRecording (const juce::File& recorded, const juce::File& chosen)
{
    const auto moved = corvane::recording::moveFile (recorded, chosen);
    if (moved.wasOk())
        return;

    // Keep the recording where the next one will not replace it.
    const auto aside =
        recorded.getParentDirectory().getNonexistentChildFile (recorded.getFileNameWithoutExtension(), recorded.getFileExtension());
    // This outcome picks the path in the warning: the new name, or the temporary file if this
    // second move fails too.
    const bool setAside = corvane::recording::moveFile (recorded, aside).wasOk();

    if (onWarning)
        onWarning (saveFailedTitle,
                   "The recording could not be saved as\n" + chosen.getFullPathName() + "\n(" + moved.getErrorMessage() +
                       ").\n\nIt was kept as\n" +
                       (setAside ? aside.getFullPathName() : recorded.getFullPathName() + "\nuntil the next recording starts."));
}

void AudioRecorderControl::attachToDevice (std::shared_ptr<juce::AudioDeviceManager> manager)
{
    detachFromDevice();
    if (manager == nullptr)
        return;
    manager->addAudioCallback (recorder.get());
    deviceManager = manager;
}

void AudioRecorderControl::detachFromDevice()
{
    // Only a weak reference is held, so a manager that is already gone needs no removal.
    if (auto manager = deviceManager.lock())
        manager->removeAudioCallback (recorder.get());
    deviceManager.reset();
}
