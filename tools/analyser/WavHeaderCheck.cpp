#include "WavHeaderCheck.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane
{

namespace
{
constexpr uint64_t chunkHeaderBytes = 8;
constexpr uint64_t riffHeaderBytes = 12; // "RIFF", size, "WAVE"
constexpr uint64_t formatBytes = 16;     // the fields every format chunk has
constexpr uint64_t extensibleFormatBytes = 40;
constexpr uint64_t ds64Bytes = 28; // RF64's sizes: RIFF, data, sample count, table length

// RF64 sizes the reader can hold (it reads them as int64).
constexpr uint64_t largestRf64Size = (uint64_t) std::numeric_limits<int64_t>::max() - chunkHeaderBytes;

constexpr uint16_t pcmFormat = 1;
constexpr uint16_t floatFormat = 3;
constexpr uint16_t extensibleFormat = 0xfffe;

// The framework's WAV reader copies samples through a buffer of 5,760 bytes, a
// whole number of frames at a time: a larger frame fits zero times and the
// reader loops forever without advancing.
constexpr uint64_t largestFrameBytes = 480 * 3 * 4;

// Texts in an "adtl" list: a label or note holds a 4-byte cue id before its text,
// a labelled range 20 bytes of fields; the reader takes the rest of the part as
// text, and a part shorter than its fields sends it reading to the end of the file.
constexpr uint64_t cueTextFieldBytes = 4;
constexpr uint64_t cueRangeFieldBytes = 20;

constexpr uint32_t fourCC (const char (&id)[5])
{
    return (uint32_t) (uint8_t) id[0] | (uint32_t) (uint8_t) id[1] << 8 | (uint32_t) (uint8_t) id[2] << 16 |
        (uint32_t) (uint8_t) id[3] << 24;
}

std::string chunkName (uint32_t id)
{
    std::string name;
    for (int i = 0; i < 4; ++i)
    {
        const char c = (char) ((id >> (8 * i)) & 0xff);
        name += (c >= 32 && c < 127) ? c : '?';
    }
    return "'" + name + "'";
}

uint16_t le16 (const uint8_t* p)
{
    return (uint16_t) (p[0] | p[1] << 8);
}
uint32_t le32 (const uint8_t* p)
{
    return (uint32_t) le16 (p) | (uint32_t) le16 (p + 2) << 16;
}
uint64_t le64 (const uint8_t* p)
{
    return (uint64_t) le32 (p) | (uint64_t) le32 (p + 4) << 32;
}

/** An open file, read at given positions. */
class OpenFile
{
public:
    explicit OpenFile (const std::string& path)
        // Non-blocking, so that opening a FIFO does not wait for a writer.
        : fd (::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
    {}
    ~OpenFile()
    {
        if (fd >= 0)
            ::close (fd);
    }
    OpenFile (const OpenFile&) = delete;
    OpenFile& operator= (const OpenFile&) = delete;

    int descriptor() const { return fd; }

    bool read (uint64_t position, uint8_t* dest, size_t count) const
    {
        while (count > 0)
        {
            const auto got = ::pread (fd, dest, count, (off_t) position);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            dest += got;
            position += (uint64_t) got;
            count -= (size_t) got;
        }
        return true;
    }

private:
    int fd;
};

/** Walks the chunks of a RIFF/RF64 WAVE file the way the framework's reader does. */
class ChunkWalk
{
public:
    ChunkWalk (const OpenFile& f, uint64_t size)
        : file (f),
          fileSize (size)
    {}

    WavHeaderCheck run()
    {
        uint8_t head[riffHeaderBytes];
        if (fileSize < riffHeaderBytes || ! file.read (0, head, sizeof (head)))
            return refuse ("not a WAV file (too short for its header)");
        const bool rf64 = le32 (head) == fourCC ("RF64");
        if ((le32 (head) != fourCC ("RIFF") && ! rf64) || le32 (head + 8) != fourCC ("WAVE"))
            return refuse ("not a WAV file");

        uint64_t position = riffHeaderBytes;
        uint64_t end = chunkHeaderBytes + le32 (head + 4);
        int64_t rf64DataBytes = 0;
        if (rf64)
        {
            // The reader needs the sizes chunk first; without it, it finds nothing.
            uint8_t ds64[chunkHeaderBytes + ds64Bytes];
            if (! file.read (position, ds64, sizeof (ds64)) || le32 (ds64) != fourCC ("ds64") || le32 (ds64 + 4) < ds64Bytes)
                return refuse ("an RF64 file without its 'ds64' chunk");
            const uint32_t length = le32 (ds64 + 4);
            if (position + chunkHeaderBytes + length > fileSize)
                return refuse (chunkOverrun (fourCC ("ds64"), length));
            // The reader takes both sizes as signed 64-bit numbers: one beyond
            // their range turns negative (and the sound's length with it).
            const uint64_t riffBytes = le64 (ds64 + 8), dataBytes = le64 (ds64 + 16);
            for (const auto& [what, bytes] : { std::pair { "file", riffBytes }, std::pair { "sample data", dataBytes } })
                if (bytes > largestRf64Size)
                    return refuse ("its 'ds64' chunk declares " + std::to_string (bytes) + " bytes of " + what +
                                   ", more than a file can hold (at most " + std::to_string (largestRf64Size) + ")");
            end = chunkHeaderBytes + riffBytes;
            rf64DataBytes = (int64_t) dataBytes;
            position += chunkHeaderBytes + length + (length & 1);
        }

        while (position < end && position < fileSize)
        {
            uint8_t header[chunkHeaderBytes];
            if (position + chunkHeaderBytes > fileSize || ! file.read (position, header, sizeof (header)))
                break; // a few stray bytes at the end: the reader reads zeros there and stops
            const uint32_t id = le32 (header);
            const uint32_t length = le32 (header + 4);
            const uint64_t body = position + chunkHeaderBytes;
            uint64_t next = body + length + (length & 1);

            if (id == fourCC ("data"))
            {
                if (! layout)
                    return refuse ("the samples come before their format");
                if (dataSeen)
                    return refuse ("more than one 'data' chunk");
                dataSeen = true;
                layout->declaredDataBytes = rf64 ? (uint64_t) std::max<int64_t> (rf64DataBytes, 0) : length;
                if (rf64 && rf64DataBytes > 0)
                    next = body + layout->declaredDataBytes + (layout->declaredDataBytes & 1);
                // The one chunk allowed past the end: a recording cut short keeps what it has.
                layout->dataBytes = std::min (layout->declaredDataBytes, fileSize - body);
            }
            else
            {
                if (body + length > fileSize)
                    return refuse (chunkOverrun (id, length));
                if (id == fourCC ("fmt "))
                {
                    if (auto problem = readFormat (body, length); ! problem.empty())
                        return refuse (problem);
                }
                else if (id == fourCC ("LIST"))
                {
                    if (auto problem = checkList (body, length); ! problem.empty())
                        return refuse (problem);
                }
                else if (length == 0 && ! readerKnows (id))
                    break; // the reader stops at an empty chunk it does not know
            }
            position = next;
        }

        if (! layout)
            return refuse ("no format chunk");
        if (! dataSeen)
            return refuse ("no 'data' chunk");
        if (layout->frames() == 0 && layout->declaredFrames() > 0)
            return refuse ("no samples: the file ends where they should start");
        return { layout, {} };
    }

private:
    static WavHeaderCheck refuse (const std::string& problem) { return { std::nullopt, problem }; }

    std::string chunkOverrun (uint32_t id, uint32_t length) const
    {
        return "its " + chunkName (id) + " chunk declares " + std::to_string (length) + " bytes, more than the file's " +
            std::to_string (fileSize);
    }

    static bool readerKnows (uint32_t id)
    {
        for (const auto known : { fourCC ("fmt "), fourCC ("data"), fourCC ("bext"), fourCC ("smpl"), fourCC ("inst"), fourCC ("INST"),
                                  fourCC ("cue "), fourCC ("axml"), fourCC ("iXML"), fourCC ("LIST"), fourCC ("acid"), fourCC ("Trkn") })
            if (id == known)
                return true;
        return false;
    }

    std::string readFormat (uint64_t body, uint32_t length)
    {
        if (layout)
            return "more than one format chunk";
        uint8_t f[extensibleFormatBytes] {};
        if (length < formatBytes || ! file.read (body, f, std::min<uint64_t> (length, sizeof (f))))
            return "its format chunk is too short";

        const uint16_t format = le16 (f);
        WavLayout l;
        l.channels = le16 (f + 2);
        l.sampleRate = le32 (f + 4);
        l.bitsPerSample = le16 (f + 14);
        l.floatingPoint = format == floatFormat;
        if (format == extensibleFormat)
        {
            if (length < extensibleFormatBytes)
                return "its extensible format chunk is too short";
            l.floatingPoint = le32 (f + 24) == floatFormat; // the sub-format's first field
        }
        else if (format != pcmFormat && format != floatFormat)
            return "its samples are coded (format " + std::to_string (format) + "); only PCM and floating-point samples are read";

        if (l.channels == 0)
            return "its format has no channels";
        if (l.bitsPerSample != 8 && l.bitsPerSample != 16 && l.bitsPerSample != 24 && l.bitsPerSample != 32)
            return "its samples have " + std::to_string (l.bitsPerSample) + " bits; 8, 16, 24 and 32 are read";
        if (l.floatingPoint && l.bitsPerSample != 32)
            return "its floating-point samples have " + std::to_string (l.bitsPerSample) + " bits; only 32 are read";

        l.frameBytes = (uint64_t) l.channels * (uint64_t) l.bitsPerSample / 8;
        if (l.frameBytes > largestFrameBytes)
            return "its frames of " + std::to_string (l.frameBytes) + " bytes (" + std::to_string (l.channels) + " channels of " +
                std::to_string (l.bitsPerSample) + " bits) are larger than the " + std::to_string (largestFrameBytes) +
                " bytes read at a time";
        // The reader steps by channels x bits, never by the block align the header
        // gives: a header whose two disagree (24-bit samples in 4-byte slots) would
        // be read shifted, every sample a wrong one.
        if (const uint16_t blockAlign = le16 (f + 12); blockAlign != l.frameBytes)
            return "its block align of " + std::to_string (blockAlign) + " bytes does not fit " + std::to_string (l.channels) +
                (l.channels == 1 ? " channel" : " channels") + " of " + std::to_string (l.bitsPerSample) + " bits (" +
                std::to_string (l.frameBytes) + " bytes a frame)";
        layout = l;
        return {};
    }

    /** A list of cue texts ("adtl") is walked part by part; every part must lie
        within the list and hold the fields the reader takes from it. */
    std::string checkList (uint64_t body, uint32_t length) const
    {
        uint8_t kind[4];
        if (length < sizeof (kind) || ! file.read (body, kind, sizeof (kind)) || le32 (kind) != fourCC ("adtl"))
            return {}; // other lists are read within their own bounds
        const uint64_t listEnd = body + length;
        const uint64_t walkEnd = listEnd + (length & 1);
        for (uint64_t position = body + sizeof (kind); position < walkEnd;)
        {
            uint8_t header[chunkHeaderBytes];
            if (position + chunkHeaderBytes > listEnd || ! file.read (position, header, sizeof (header)))
                return "its list of cue texts ends inside a part's header";
            const uint32_t id = le32 (header);
            const uint32_t partLength = le32 (header + 4);
            const uint64_t partBody = position + chunkHeaderBytes;
            if (partBody + partLength > listEnd)
                return "its cue text " + chunkName (id) + " declares " + std::to_string (partLength) + " bytes, more than its list holds";
            const bool text = id == fourCC ("labl") || id == fourCC ("note");
            if ((text && partLength < cueTextFieldBytes) || (id == fourCC ("ltxt") && partLength < cueRangeFieldBytes))
                return "its cue text " + chunkName (id) + " is too short for its fields";
            position = partBody + partLength + (partLength & 1);
        }
        return {};
    }

    const OpenFile& file;
    const uint64_t fileSize;
    std::optional<WavLayout> layout;
    bool dataSeen = false;
};
} // namespace

WavHeaderCheck checkWavFile (const std::string& path)
{
    const OpenFile file (path);
    if (file.descriptor() < 0)
        return { std::nullopt, errno == ENOENT ? "no such file" : std::strerror (errno) };

    struct stat info
    {};
    if (::fstat (file.descriptor(), &info) != 0)
        return { std::nullopt, std::strerror (errno) };
    if (S_ISDIR (info.st_mode))
        return { std::nullopt, "a folder, not a file" };
    if (! S_ISREG (info.st_mode))
        return { std::nullopt, "not a regular file (a pipe, socket or device); only files are read" };

    return ChunkWalk (file, (uint64_t) info.st_size).run();
}

} // namespace corvane
