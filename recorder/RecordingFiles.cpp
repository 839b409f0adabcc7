/*
 * Creates and moves recording files with POSIX calls, so that each step works on a checked folder
 * or a newly created file. createFreshFile() opens the private folder, replaces the named entry
 * relative to that descriptor and returns a buffered stream that owns the new file. moveFile()
 * renames, and falls back to a synced copy when the target lies on another file system. Failures
 * come back as text made from errno, which is why errno is read before another call can change it.
 */
#include "RecordingFiles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane::recording
{
namespace
{
juce::String describeErrno (int error)
{
    return juce::String (std::strerror (error));
}

/** Closes a descriptor when it goes out of scope. */
struct ScopedFd
{
    explicit ScopedFd (int f)
        : fd (f)
    {}
    ~ScopedFd()
    {
        if (fd >= 0)
            ::close (fd);
    }
    ScopedFd (const ScopedFd&) = delete;
    ScopedFd& operator= (const ScopedFd&) = delete;
    // Gives the descriptor to the caller; the -1 left behind keeps the destructor from closing it.
    int release()
    {
        const int f = fd;
        fd = -1;
        return f;
    }
    int fd;
};

/** Opens the private folder, never through a link, and checks owner and mode on
    what was opened (so nothing can be swapped in between check and use). */
int openPrivateFolder (const juce::File& folder, juce::String& error)
{
    const auto path = folder.getFullPathName();

    // An existing entry is accepted here because the checks below decide whether it is usable.
    if (::mkdir (path.toRawUTF8(), 0700) != 0 && errno != EEXIST)
    {
        error = "it cannot be created (" + describeErrno (errno) + ")";
        return -1;
    }

    ScopedFd dir (::open (path.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.fd < 0)
    {
        // Saved because the lstat() below may overwrite errno.
        const int e = errno;
        struct stat st
        {};
        // Opening a link with these flags can also fail with ENOTDIR, so the link test comes
        // before the "not a folder" test.
        if (::lstat (path.toRawUTF8(), &st) == 0 && S_ISLNK (st.st_mode))
            error = "it is a symbolic link";
        else if (e == ENOTDIR)
            error = "it is not a folder";
        else
            error = "it cannot be opened (" + describeErrno (e) + ")";
        return -1;
    }

    struct stat st
    {};
    if (::fstat (dir.fd, &st) != 0)
    {
        error = "it cannot be examined (" + describeErrno (errno) + ")";
        return -1;
    }
    if (! S_ISDIR (st.st_mode))
    {
        error = "it is not a folder";
        return -1;
    }
    if (st.st_uid != ::geteuid())
    {
        error = "it belongs to another user";
        return -1;
    }
    // Any permission bit for group or others refuses the folder: 0750 & 077 leaves 050, while 0700
    // leaves 0.
    if ((st.st_mode & 077) != 0)
    {
        error = "other users may enter it (mode " + juce::String::formatted ("%o", (unsigned) (st.st_mode & 0777)) + ")";
        return -1;
    }
    // The caller now owns the descriptor and must close it.
    return dir.release();
}

// Repeats write() until everything is out, as one call may take only part: if 40000 of 65536 bytes
// are accepted, the next call starts 40000 bytes further with 25536 left. On false, errno holds
// the cause. Zero bytes succeed at once.
bool writeAll (int fd, const char* data, size_t numBytes)
{
    while (numBytes > 0)
    {
        const auto written = ::write (fd, data, numBytes);
        if (written < 0)
        {
            // A signal interrupted the call before anything was written, so the same bytes are
            // tried again.
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        numBytes -= (size_t) written;
    }
    return true;
}

/** Copies `source` into a new file `destination` (created, never through a
    link) and syncs it; false with `error` set, leaving no partial file. */
bool copyInto (const juce::File& source, const juce::File& destination, juce::String& error)
{
    ScopedFd in (::open (source.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0)
    {
        error = describeErrno (errno);
        return false;
    }
    // O_EXCL makes an existing destination fail here, before the unlink() below could remove a
    // file this function did not create.
    ScopedFd out (::open (destination.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (out.fd < 0)
    {
        error = describeErrno (errno);
        return false;
    }

    char block[65536];
    bool ok = true;
    for (;;)
    {
        const auto got = ::read (in.fd, block, sizeof (block));
        if (got < 0 && errno == EINTR)
            continue;
        // A read error skips writeAll(), so errno is still the one from read(). At the end of the
        // file `got` is 0, the empty write succeeds and the next test ends the loop.
        if (got < 0 || ! writeAll (out.fd, block, (size_t) std::max<ssize_t> (got, 0)))
        {
            error = describeErrno (errno);
            ok = false;
            break;
        }
        if (got == 0)
            break;
    }
    // The data must reach the disk before the caller renames the copy over the target and deletes
    // the source.
    if (ok && ::fsync (out.fd) != 0)
    {
        error = describeErrno (errno);
        ok = false;
    }
    // close() can report a late write error, so its result counts. It runs even after a failure,
    // but `ok` then keeps the first error text. release() prevents a second close by the
    // destructor.
    if (::close (out.release()) != 0 && ok)
    {
        error = describeErrno (errno);
        ok = false;
    }
    if (! ok)
        ::unlink (destination.getFullPathName().toRawUTF8());
    return ok;
}
} // namespace

juce::File defaultPrivateFolder()
{
    // The user id gives each user a separate folder where the temporary directory is shared, for
    // example "corvane-1000" for id 1000.
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("corvane-" + juce::String ((juce::int64)::geteuid()));
}

juce::Result preparePrivateFolder (const juce::File& folder)
{
    juce::String error;
    const int fd = openPrivateFolder (folder, error);
    if (fd < 0)
        return juce::Result::fail (error);
    ::close (fd);
    return juce::Result::ok();
}

std::unique_ptr<juce::OutputStream> createFreshFile (const juce::File& folder, const juce::String& name, juce::String& error)
{
    juce::String folderError;
    ScopedFd dir (openPrivateFolder (folder, folderError));
    if (dir.fd < 0)
    {
        error = "the folder " + folder.getFullPathName() + " cannot be used: " + folderError;
        return nullptr;
    }

    // The entry is looked up inside the folder just checked, never through a link.
    if (::unlinkat (dir.fd, name.toRawUTF8(), 0) != 0 && errno != ENOENT && errno != EISDIR)
    {
        error = "the file " + folder.getChildFile (name).getFullPathName() + " cannot be replaced: " + describeErrno (errno);
        return nullptr;
    }

    // O_EXCL insists on a new file: an entry that appeared since the unlink, or a directory of
    // that name, makes this fail instead of being opened.
    const int fd = ::openat (dir.fd, name.toRawUTF8(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        error = "the file " + folder.getChildFile (name).getFullPathName() + " cannot be created: " + describeErrno (errno);
        return nullptr;
    }
    // The stream takes over `fd` and closes it; the folder's descriptor closes on return.
    return std::make_unique<FileDescriptorOutputStream> (fd, 32768);
}

juce::Result moveFile (const juce::File& source, const juce::File& target)
{
    const auto from = source.getFullPathName();
    const auto to = target.getFullPathName();

    if (::rename (from.toRawUTF8(), to.toRawUTF8()) == 0)
        return juce::Result::ok();

    // Only a move between file systems is worth copying for; any other error is final and leaves
    // the source in place.
    if (errno != EXDEV)
        return juce::Result::fail (describeErrno (errno));

    // Another file system: copy beside the target, then replace it in one step,
    // so an existing target is never lost half-way.
    const auto partial = target.getParentDirectory().getNonexistentChildFile ("." + target.getFileName(), ".part", false);
    juce::String error;
    if (! copyInto (source, partial, error))
        return juce::Result::fail (error);

    // The copy lies in the target's own folder, so this rename stays within one file system and
    // swaps the target whole.
    if (::rename (partial.getFullPathName().toRawUTF8(), to.toRawUTF8()) != 0)
    {
        error = describeErrno (errno);
        ::unlink (partial.getFullPathName().toRawUTF8());
        return juce::Result::fail (error);
    }
    ::unlink (from.toRawUTF8());
    return juce::Result::ok();
}

// ---------------------------------------------------------------------------
FileDescriptorOutputStream::FileDescriptorOutputStream (int fileDescriptor, size_t size)
    : fd (fileDescriptor),
      buffer (size),
      bufferSize (size)
{}

FileDescriptorOutputStream::~FileDescriptorOutputStream()
{
    // Bytes still buffered would be lost if the descriptor were closed first.
    flushBuffer();
    ::close (fd);
}

// Empties the buffer whatever the result. After a failure the bytes are dropped, `filePosition`
// stays put and `failed` holds a nonzero error code.
bool FileDescriptorOutputStream::flushBuffer()
{
    if (bytesInBuffer == 0)
        return true;
    const bool written = writeAll (fd, buffer.get(), bytesInBuffer);
    if (written)
        filePosition += (juce::int64) bytesInBuffer;
    else
        failed = errno != 0 ? errno : EIO;
    bytesInBuffer = 0;
    return written;
}

void FileDescriptorOutputStream::flush()
{
    flushBuffer();
}

bool FileDescriptorOutputStream::setPosition (juce::int64 newPosition)
{
    if (newPosition == getPosition())
        return true;
    // Buffered bytes belong at the old position, so they go out before the descriptor is moved.
    flushBuffer();
    const auto reached = ::lseek (fd, (off_t) newPosition, SEEK_SET);
    if (reached < 0)
    {
        failed = errno;
        return false;
    }
    filePosition = (juce::int64) reached;
    return filePosition == newPosition;
}

juce::int64 FileDescriptorOutputStream::getPosition()
{
    // Counts buffered bytes as written: 32768 flushed and 100 waiting give 32868.
    return filePosition + (juce::int64) bytesInBuffer;
}

// Collects small writes in the buffer. With 32768 bytes of room and 30000 used, 4000 more do not
// fit, so the 30000 are flushed and the 4000 start a new buffer.
bool FileDescriptorOutputStream::write (const void* data, size_t numBytes)
{
    auto* bytes = static_cast<const char*> (data);
    if (bytesInBuffer + numBytes <= bufferSize)
    {
        std::memcpy (buffer.get() + bytesInBuffer, bytes, numBytes);
        bytesInBuffer += numBytes;
        return true;
    }
    if (! flushBuffer())
        return false;
    // A block that would fill the buffer goes straight to the file; the flush above keeps the
    // bytes in order.
    if (numBytes >= bufferSize)
    {
        if (! writeAll (fd, bytes, numBytes))
        {
            failed = errno != 0 ? errno : EIO;
            return false;
        }
        filePosition += (juce::int64) numBytes;
        return true;
    }
    std::memcpy (buffer.get(), bytes, numBytes);
    bytesInBuffer = numBytes;
    return true;
}

} // namespace corvane::recording
