// corvane-analyze, run as the real program, on malformed WAV files and bad
// options: every case finishes, refuses what it cannot read with one line naming
// the fault, and never deletes or hangs on anything.

#include "TestFolders.h"
#include "tools/test-support/TestSignals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

using corvane::test::TempFolder;

namespace
{
// Generous: a case that has not finished by then hangs (the analyser needs well
// under a second for any of these files, even in a sanitizer build).
constexpr int finishWithinMs = 60000;

struct Run
{
    bool finished = false;
    int status = -1;
    juce::String out, err;
};

/** Runs corvane-analyze with `args` (empty ones included) in the folder `cwd`,
    its output kept in `logs`; a run still going at the deadline is killed. */
Run runAnalyzer (const juce::File& cwd, const juce::File& logs, const juce::StringArray& args)
{
    const auto out = logs.getChildFile ("out.txt"), err = logs.getChildFile ("err.txt");
    std::vector<std::string> words { CORVANE_ANALYZE_BINARY };
    for (const auto& a : args)
        words.push_back (a.toStdString());
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back (w.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addchdir_np (&actions, cwd.getFullPathName().toRawUTF8());
    posix_spawn_file_actions_addopen (&actions, 1, out.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen (&actions, 2, err.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);

    Run run;
    if (spawned != 0)
        return run;
    int status = 0;
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) finishWithinMs;
    while (! run.finished && juce::Time::getMillisecondCounter() < deadline)
    {
        run.finished = ::waitpid (pid, &status, WNOHANG) == pid;
        if (! run.finished)
            juce::Thread::sleep (10);
    }
    if (! run.finished)
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, &status, 0);
    }
    else if (WIFEXITED (status))
        run.status = WEXITSTATUS (status);
    run.out = out.loadFileAsString();
    run.err = err.loadFileAsString();
    return run;
}

// Little-endian fields and chunks, to write WAV files whose headers say anything.
std::string u16 (uint32_t v)
{
    return { (char) (v & 0xff), (char) ((v >> 8) & 0xff) };
}
std::string u32 (uint32_t v)
{
    return u16 (v & 0xffff) + u16 (v >> 16);
}
std::string u64 (uint64_t v)
{
    return u32 ((uint32_t) v) + u32 ((uint32_t) (v >> 32));
}

/** A chunk whose header declares `declared` bytes, whatever its body holds. */
std::string chunkDeclaring (const char* id, uint32_t declared, const std::string& body)
{
    return std::string (id, 4) + u32 (declared) + body;
}

std::string chunk (const char* id, const std::string& body)
{
    return chunkDeclaring (id, (uint32_t) body.size(), body) + (body.size() % 2 != 0 ? std::string (1, '\0') : std::string());
}

/** A format chunk; `blockAlign` 0: the frame's true size. */
std::string format (uint32_t channels, uint32_t bits, uint32_t code = 1, uint32_t rate = 48000, uint32_t blockAlign = 0)
{
    const uint32_t frame = blockAlign != 0 ? blockAlign : channels * bits / 8;
    return chunk ("fmt ", u16 (code) + u16 (channels) + u32 (rate) + u32 (rate * frame) + u16 (frame) + u16 (bits));
}

/** 16-bit mono samples of an A2 tone. */
std::string tone (double seconds, uint32_t rate = 48000)
{
    std::string bytes;
    for (float s : corvane::test::sine (110.0, rate, seconds))
        bytes += u16 ((uint32_t) (int16_t) std::lround (s * 32767.0f));
    return bytes;
}

std::string riff (const std::string& chunks)
{
    return "RIFF" + u32 ((uint32_t) (4 + chunks.size())) + "WAVE" + chunks;
}

/** An RF64 file: its sizes in a "ds64" chunk, the data chunk's own size field -1. */
std::string rf64 (const std::string& format, const std::string& samples, uint64_t declaredDataBytes)
{
    const std::string rest = format + chunkDeclaring ("data", 0xffffffff, samples);
    const std::string ds64 = chunk ("ds64", u64 (4 + 36 + rest.size()) + u64 (declaredDataBytes) + u64 (declaredDataBytes / 2) + u32 (0));
    return "RF64" + u32 (0xffffffff) + "WAVE" + ds64 + rest;
}

juce::File writeBytes (const juce::File& file, const std::string& bytes)
{
    file.replaceWithData (bytes.data(), bytes.size());
    return file;
}

/** A WAV file made by a test, and the line the analyser should give for it. */
struct WavCase
{
    const char* name;
    std::string bytes;
    const char* message;
};

int lines (const juce::String& text)
{
    return juce::StringArray::fromLines (text.trimEnd()).size();
}
} // namespace

TEST (AnalyserInput, RefusesMalformedWavFilesInOneLineWithoutHanging)
{
    TempFolder dir;
    const std::string second = tone (1.0);
    const std::string mono = format (1, 16);
    const WavCase cases[] = {
        // A frame larger than the framework reader's buffer would loop in it for good.
        { "2881 channels of 16 bits", riff (format (2881, 16) + chunk ("data", std::string (5762 * 4, '\0'))),
          "frames of 5762 bytes (2881 channels of 16 bits)" },
        { "65535 channels of 32 bits", riff (format (65535, 32) + chunk ("data", std::string (64, '\0'))), "frames of 262140 bytes" },
        // Chunks the reader allocates at their declared size.
        { "smpl declaring 2 GB", riff (mono + chunkDeclaring ("smpl", 0x7fffffff, std::string (36, '\0')) + chunk ("data", second)),
          "'smpl' chunk declares 2147483647 bytes" },
        { "cue declaring 2 GB", riff (mono + chunk ("data", second) + chunkDeclaring ("cue ", 0x7fffffff, u32 (1))),
          "'cue ' chunk declares 2147483647 bytes" },
        { "bext declaring 2 GB", riff (chunkDeclaring ("bext", 0x7fffffff, std::string (64, 'x')) + mono + chunk ("data", second)),
          "'bext' chunk declares 2147483647 bytes" },
        // A list of cue texts cut inside a part's header at the end of the file: the reader would loop at its end.
        { "cue text list cut short", riff (mono + chunk ("data", second) + chunkDeclaring ("LIST", 5, "adtlx")),
          "ends inside a part's header" },
        // A label shorter than its cue id: the reader would take the rest of the file as its text, again for every such label.
        { "cue label too short",
          riff (mono + chunk ("data", second) + chunk ("LIST", "adtl" + chunk ("labl", "ab") + chunk ("labl", "cd"))),
          "'labl' is too short" },
        { "header only", riff (mono + chunkDeclaring ("data", 96000, "")), "no samples: the file ends where they should start" },
        { "samples before their format", riff (chunk ("data", second) + mono), "the samples come before their format" },
        { "a second format after the samples", riff (mono + chunk ("data", second) + format (2881, 16)), "more than one format chunk" },
        { "two data chunks", riff (mono + chunk ("data", second) + chunk ("data", second)), "more than one 'data' chunk" },
        { "no data chunk", riff (mono), "no 'data' chunk" },
        { "format chunk too short", riff (chunk ("fmt ", u16 (1) + u16 (1) + u32 (48000)) + chunk ("data", second)),
          "format chunk is too short" },
        // Read as they come, 16-bit floats give powers near 1e75: every string "detected".
        { "16-bit floating-point samples", riff (format (1, 16, 3) + chunk ("data", second)), "floating-point samples have 16 bits" },
        // A cue range text shorter than its fixed fields.
        { "cue range text too short", riff (mono + chunk ("data", second) + chunk ("LIST", "adtl" + chunk ("ltxt", std::string (8, '\0')))),
          "'ltxt' is too short" },
        { "12-bit samples", riff (format (1, 12) + chunk ("data", second)), "12 bits" },
        { "no channels", riff (format (0, 16) + chunk ("data", second)), "no channels" },
        { "Vorbis-coded samples", riff (format (1, 16, 0x674f) + chunk ("data", second)), "only PCM and floating-point samples" },
        { "RF64 without its sizes", "RF64" + u32 (0xffffffff) + "WAVE" + mono + chunk ("data", second), "without its 'ds64' chunk" },
        // Sizes the reader takes as signed 64-bit numbers: 2^63 reads as negative,
        // and so would the sound's length.
        { "RF64 declaring 2^63 bytes of samples", rf64 (mono, second, 1ull << 63),
          "'ds64' chunk declares 9223372036854775808 bytes of sample data, more than a file can hold" },
        { "RF64 declaring a file of 2^64 - 1 bytes", rf64 (mono, second, second.size()).replace (20, 8, u64 (~0ull)),
          "'ds64' chunk declares 18446744073709551615 bytes of file" },
        // 24-bit samples in 4-byte slots: the reader steps by 3 bytes and reads every sample shifted.
        { "24-bit samples with a block align of 4", riff (format (1, 24, 1, 48000, 4) + chunk ("data", std::string (4 * 48000, '\0'))),
          "block align of 4 bytes does not fit 1 channel of 24 bits (3 bytes a frame)" },
        { "16-bit stereo with a block align of 2", riff (format (2, 16, 1, 48000, 2) + chunk ("data", second)),
          "block align of 2 bytes does not fit 2 channels of 16 bits" },
        { "text", "just some text, no audio at all", "not a WAV file" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = writeBytes (dir / "bad.wav", c.bytes);
        const auto r = runAnalyzer (dir.folder, dir.folder, { file.getFullPathName() });
        ASSERT_TRUE (r.finished) << "still running after " << finishWithinMs << " ms";
        EXPECT_EQ (r.status, 2);
        EXPECT_TRUE (r.err.contains (c.message)) << r.err;
        EXPECT_TRUE (r.err.startsWith ("Cannot read " + file.getFullPathName() + ": ")) << r.err;
        EXPECT_EQ (lines (r.err), 1) << r.err;
        EXPECT_TRUE (r.out.isEmpty());
    }
}

TEST (AnalyserInput, RefusesWhatIsNotARegularFileWithoutWaitingOnIt)
{
    TempFolder dir;
    const auto fifo = dir / "stream.wav";
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto folder = dir / "takes.wav";
    ASSERT_TRUE (folder.createDirectory().wasOk());

    for (const auto& [file, expected] : { std::pair { fifo, "not a regular file" }, std::pair { folder, "a folder, not a file" } })
    {
        SCOPED_TRACE (file.getFullPathName());
        const auto r = runAnalyzer (dir.folder, dir.folder, { file.getFullPathName() });
        ASSERT_TRUE (r.finished) << "still waiting after " << finishWithinMs << " ms";
        EXPECT_EQ (r.status, 2);
        EXPECT_TRUE (r.err.contains (expected)) << r.err;
        EXPECT_EQ (lines (r.err), 1) << r.err;
    }
    EXPECT_TRUE (folder.isDirectory());
}

TEST (AnalyserInput, AnalysesOnlyTheSamplesAFileHoldsAndSaysSo)
{
    // 1.5 s of A2 behind headers that declare more (or, for RF64, the right
    // amount): the passes stop where the sound does, with a warning when the
    // header promised more, and the tone is found in every case.
    TempFolder dir;
    const std::string samples = tone (1.5);
    const std::string mono = format (1, 16);
    const WavCase cases[] = {
        // message: the warning (nullptr: none expected)
        { "data size 0xFFFFFFFF", riff (mono + chunkDeclaring ("data", 0xffffffff, samples)),
          "the header declares 44739.243 s, the file holds 1.5 s" },
        { "cut off mid-frame",
          riff (mono + chunkDeclaring ("data", (uint32_t) samples.size() + 4801, samples)).substr (0, 44 + samples.size() - 1),
          "the header declares 1.55 s, the file holds 1.5 s" },
        { "RF64", rf64 (mono, samples, samples.size()), nullptr },
        { "RF64 cut off", rf64 (mono, samples, 4 * samples.size()), "the header declares 6.0 s, the file holds 1.5 s" },
        { "RIFF size beyond the file", "RIFF" + u32 (0x7fffffff) + "WAVE" + mono + chunk ("data", samples), nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = writeBytes (dir / "take.wav", c.bytes);
        const auto r = runAnalyzer (dir.folder, dir.folder, { "--threshold", "10", file.getFullPathName() });
        ASSERT_TRUE (r.finished);
        EXPECT_EQ (r.status, 0) << r.err;
        if (c.message != nullptr)
        {
            EXPECT_TRUE (r.err.startsWith ("Warning: " + file.getFullPathName() + " ends before its samples do")) << r.err;
            EXPECT_TRUE (r.err.contains (c.message)) << r.err;
            EXPECT_EQ (lines (r.err), 1) << r.err;
        }
        else
            EXPECT_TRUE (r.err.isEmpty()) << r.err;

        const auto passes = juce::StringArray::fromLines (r.out.trimEnd());
        ASSERT_GE (passes.size(), 4); // 1.5 s at 48 kHz: 4 passes of 0.34 s
        const auto last = juce::JSON::parse (passes[passes.size() - 1]);
        EXPECT_LE ((double) last["time"], 1.5);
        EXPECT_TRUE ((bool) last["strings"][1]["detected"]);
        EXPECT_NEAR ((double) last["strings"][1]["hz"], 110.0, 0.05);
    }
}

TEST (AnalyserInput, RefusesBadOptionsNamingTheOptionAndDeletesNothing)
{
    TempFolder dir, logs;
    const auto good = writeBytes (dir / "good.wav", riff (format (1, 16) + chunk ("data", tone (1.0))));
    const auto empty = dir / "EMPTYDIR";
    const auto path = good.getFullPathName();

    struct Case
    {
        juce::StringArray args;
        const char* expected; // the first line of the error
    };
    const Case cases[] = {
        { { "--threshold", "e", path }, "--threshold needs a finite number of 0 or more, such as 12.5 or 2e3, not \"e\"" },
        { { "--threshold", ".", path }, "--threshold needs a finite number of 0 or more, such as 12.5 or 2e3, not \".\"" },
        { { "--threshold", "+-e", path }, "not \"+-e\"" },
        { { "--threshold", "1e309", path }, "not \"1e309\"" },
        { { "--threshold", "nan", path }, "not \"nan\"" },
        { { "--threshold", "-1", path }, "not \"-1\"" },
        { { "--threshold", "2,5", path }, "not \"2,5\"" },
        { { "--block", "4294967297", path }, "--block needs a whole number from 1 to 1048576, not \"4294967297\"" },
        { { "--block", "0", path }, "--block needs a whole number from 1 to 1048576, not \"0\"" },
        { { "--block", " 512", path }, "not \" 512\"" },
        { { "--fft-order", "4294967301", path }, "--fft-order needs a whole number from 5 to 16, not \"4294967301\"" },
        { { "--fft-order", "8.0", path }, "not \"8.0\"" },
        { { "--average", "", path }, "--average needs a whole number from 1 to 1000, not \"\"" },
        { { "--adaptive-frames", "1001", path }, "--adaptive-frames needs a whole number from 1 to 1000" },
        { { "--hum", "55", path }, "--hum takes 50 or 60, not \"55\"" },
        { { path, "--block" }, "--block needs a whole number from 1 to 1048576" },
        { { "-x", path }, "Unknown option: -x" },
        { { "--frobnicate", path }, "Unknown option: --frobnicate" },
        { { path, path }, "Only one input file can be given" },
        { {}, "No input file given" },
        { { "--picture", "", path }, "--picture needs a file name for the PNG" },
        { { "--picture", "EMPTYDIR", path }, "--picture names a folder" },
        { { "--picture", ".", path }, "--picture names a folder" },
        { { "--unit", "Hz", path }, "--unit takes hz, cents or strobe, not \"Hz\"" },
        { { path, "--unit" }, "--unit takes hz, cents or strobe" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" | "));
        ASSERT_TRUE (empty.createDirectory().wasOk());
        const auto r = runAnalyzer (dir.folder, logs.folder, c.args);
        ASSERT_TRUE (r.finished);
        EXPECT_EQ (r.status, 2);
        const auto firstLine = juce::StringArray::fromLines (r.err)[0];
        EXPECT_TRUE (firstLine.contains (c.expected)) << r.err;
        EXPECT_TRUE (r.out.isEmpty()) << r.out;
        // Nothing deleted, nothing written in its place.
        EXPECT_TRUE (dir.folder.isDirectory());
        EXPECT_TRUE (empty.isDirectory());
        EXPECT_TRUE (good.existsAsFile());
        EXPECT_EQ (dir.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
    }

    // The same values, written right, are taken; "--" ends the options, so a file
    // whose name starts with "-" can be given.
    good.copyFileTo (dir / "-take.wav");
    for (const auto& args : { juce::StringArray { "--threshold", "2e3", "--block", "1048576", "--fft-order", "7", "--hum", "60", path },
                              juce::StringArray { "--threshold", ".5", "--unit", "cents", "--", "-take.wav" } })
    {
        SCOPED_TRACE (args.joinIntoString (" | "));
        const auto r = runAnalyzer (dir.folder, logs.folder, args);
        ASSERT_TRUE (r.finished);
        EXPECT_EQ (r.status, 0) << r.err;
        EXPECT_TRUE (r.err.isEmpty()) << r.err;
        EXPECT_TRUE (r.out.startsWith ("{\"pass\":1,"));
    }
}
