/*
 * Opens an asynchronous save dialog and passes its result to a callback, either directly or
 * through a function object that forwards to the same method.
 */
#include "RecordingSaveDialog.h"

namespace corvane::ui
{

void RecordingSaveDialog::show (const juce::File& proposedFile, std::function<void (const juce::File&)> closed)
{
    // The chooser is a member because it must outlive this call while the dialog is open.
    // Assigning a new one destroys the previous chooser.
    fileChooser = std::make_unique<juce::FileChooser> (AudioRecorderControl::saveDialogTitle, proposedFile, "*.wav",
                                                       true,  // the system's own dialog where there is one
                                                       false, // packages are not folders
                                                       nullptr);
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                                  juce::FileBrowserComponent::warnAboutOverwriting,
                              [closed = std::move (closed)] (const juce::FileChooser& dialog) { closed (dialog.getResult()); });
}

AudioRecorderControl::SaveChooser RecordingSaveDialog::chooser()
{
    // Captures this without owning it, so the function must not be called after the dialog object
    // is gone.
    return [this] (const juce::File& proposedFile, std::function<void (const juce::File&)> closed) {
        show (proposedFile, std::move (closed));
    };
}

} // namespace corvane::ui
