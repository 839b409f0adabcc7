#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/**
    The files of a recording: the private folder that holds the temporary file
    while recording, the temporary file itself, and the move to the place the
    user chose.

    The temporary folder is shared by every user of the machine, so the
    recording is never written there directly: it goes into "corvane-<uid>",
    which only its owner can enter. An existing entry of that name is used only
    when it is a real folder (not a link), owned by the user and closed to
    everybody else; otherwise it is refused, never followed or repaired.
    The file in it is created anew for every recording without following a link
    planted under its name.
*/
namespace corvane::recording
{

/** "corvane-<uid>" in the system's temporary folder. */
juce::File defaultPrivateFolder();

/** Creates `folder` (mode 0700) when it is missing and checks that it is a
    folder of the user's own that nobody else may enter; the error text says
    what is wrong with it. */
juce::Result preparePrivateFolder (const juce::File& folder);

/** Removes an entry named `name` of the private `folder` unless it is a folder
    (a link is removed itself, its target is never touched), then creates a new
    file of that name, mode 0600, without following links, and returns a
    buffered, seekable stream on it. On failure the stream is null and `error`
    says why. */
std::unique_ptr<juce::OutputStream> createFreshFile (const juce::File& folder, const juce::String& name, juce::String& error);

/** Moves `source` to `target`, replacing a file already there. Within one file
    system this is a rename; across file systems the data are copied into a new
    file beside the target, which then replaces it, and the source is removed.
    On failure `source` stays as it was (and so does an existing target); the
    error text says why. */
juce::Result moveFile (const juce::File& source, const juce::File& target);

/** A juce::OutputStream on an open file descriptor (owned and closed by the
    stream), buffered in blocks of `bufferSize` bytes. */
class FileDescriptorOutputStream : public juce::OutputStream
{
public:
    FileDescriptorOutputStream (int fileDescriptor, size_t bufferSize);
    ~FileDescriptorOutputStream() override;

    void flush() override;
    bool setPosition (juce::int64 newPosition) override;
    juce::int64 getPosition() override;
    bool write (const void* data, size_t numBytes) override;

    /** False once a write or seek has failed. */
    bool ok() const { return failed == 0; }

private:
    bool flushBuffer();

    int fd;
    juce::HeapBlock<char> buffer;
    size_t bufferSize, bytesInBuffer = 0;
    juce::int64 filePosition = 0;
    int failed = 0;
};

} // namespace corvane::recording
