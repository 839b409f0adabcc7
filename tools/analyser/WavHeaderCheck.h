#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace corvane
{

/** The sample layout of a WAV file, and how much of its sample data the file really holds. */
struct WavLayout
{
    int channels = 0;
    int bitsPerSample = 0;
    bool floatingPoint = false;
    uint32_t sampleRate = 0;
    uint64_t frameBytes = 0;        // one sample of every channel
    uint64_t declaredDataBytes = 0; // the size of the sample data the header gives
    uint64_t dataBytes = 0;         // how much of it is in the file

    uint64_t frames() const { return dataBytes / frameBytes; }
    uint64_t declaredFrames() const { return declaredDataBytes / frameBytes; }
    bool clipped() const { return dataBytes < declaredDataBytes; }
};

/** A checked WAV header: its layout, or (when the file is refused) why. */
struct WavHeaderCheck
{
    std::optional<WavLayout> layout;
    std::string problem; // a phrase such as "not a regular file"; empty when a layout was found
};

/**
    Checks a WAV file's header against the file itself before the framework's
    reader is given it, walking the chunks exactly as that reader does: only
    regular files, one format chunk with PCM or float samples and frames the
    reader can step through, every chunk it reads lying within the file (so no
    declared size makes it allocate beyond the file or loop without end), and the
    sample data clipped to what the file holds. A FIFO or device is refused
    without waiting on it.
*/
WavHeaderCheck checkWavFile (const std::string& path);

} // namespace corvane
