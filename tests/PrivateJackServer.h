#pragma once

#include "MessageLoop.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

namespace corvane::test
{

inline bool succeeds (const juce::StringArray& command)
{
    juce::ChildProcess process;
    return process.start (command) && process.waitForProcessToFinish (20000) && process.getExitCode() == 0;
}

inline bool succeeds (const juce::String& command)
{
    return succeeds (juce::StringArray::fromTokens (command, false));
}

/**
    A JACK dummy server of its own, under one fixed private name, that a test may
    stop, start again or reconfigure without disturbing the suite's server.
    While it exists, new JACK clients of this process talk to it.
*/
struct PrivateJackServer
{
    static constexpr const char* name = "corvane-test-private";

    PrivateJackServer()
        : previous (juce::SystemStats::getEnvironmentVariable ("JACK_DEFAULT_SERVER", {}))
    {
        setenv ("JACK_DEFAULT_SERVER", name, 1);
    }

    ~PrivateJackServer()
    {
        stop();
        setenv ("JACK_DEFAULT_SERVER", previous.toRawUTF8(), 1);
    }

    bool start()
    {
        stopLeftOver();
        // Started in the background by a shell that prints its PID: the server
        // outlives the shell, and only that process is stopped later.
        juce::ChildProcess starter;
        if (! starter.start (juce::StringArray { "sh", "-c",
                                                 juce::String ("JACK_NO_AUDIO_RESERVATION=1 jackd -n ") + name +
                                                     " --no-realtime -d dummy -r 48000 -p 512 > /dev/null 2>&1 & echo $!" }))
            return false;
        serverPid = starter.readAllProcessOutput().trim().getIntValue();
        if (serverPid > 0)
            pidFile().replaceWithText (juce::String (serverPid));
        return serverPid > 0 && succeeds ("jack_wait -w -t 10");
    }

    void stop()
    {
        if (serverPid <= 0)
            return;
        stopProcess (serverPid);
        pidFile().deleteFile();
        serverPid = 0;
    }

    /** A server of this name that a test process left running when it died (a
        sanitizer's report ends the process at once): found by the PID its start
        wrote down, and only when that process is still this server. */
    static void stopLeftOver()
    {
        const int pid = pidFile().loadFileAsString().trim().getIntValue();
        if (pid > 0 && commandLineOf (pid).contains (juce::String ("-n ") + name))
            stopProcess (pid);
        pidFile().deleteFile();
    }

    static juce::File pidFile()
    {
        return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (juce::String (name) + ".pid");
    }

    static void stopProcess (int pid)
    {
        // SIGTERM: jackd leaves cleanly and frees its entry in JACK's server table.
        // A server that has not left after 5 s (jackd sometimes hangs in its
        // shutdown under load) is killed: its entry stays until the next start
        // under this name, and nothing of it outlives the test.
        ::kill (pid, SIGTERM);
        if (! pumpUntil ([pid] { return ! runs (pid); }, 5000))
        {
            ::kill (pid, SIGKILL);
            pumpUntil ([pid] { return ! runs (pid); }, 5000);
        }
    }

    /** The process's command line, its words joined by blanks (empty once it has ended). */
    static juce::String commandLineOf (int pid)
    {
        juce::MemoryBlock words;
        juce::File ("/proc/" + juce::String (pid) + "/cmdline").loadFileAsData (words);
        auto* bytes = static_cast<char*> (words.getData());
        std::replace (bytes, bytes + words.getSize(), '\0', ' ');
        return words.toString().trim();
    }

    /** True until the process has ended and been reaped. A server that has ended
        but is not yet reaped (its parent is the system's first process, which may
        take a few seconds) still holds its PID, and a new server of the same name
        takes it for a running one and refuses to start ("already active"). */
    static bool runs (int pid) { return juce::File ("/proc/" + juce::String (pid)).exists(); }

    juce::String previous;
    int serverPid = 0;
};

} // namespace corvane::test
