#include "SettingsFileWriter.h"

#include "SettingsFiles.h"

#include <pthread.h>

namespace corvane
{

SettingsFileWriter::SettingsFileWriter (juce::File file, std::function<void()> ended)
    : target (std::move (file)),
      attemptEnded (std::move (ended)),
      thread ([this] { run(); })
{}

SettingsFileWriter::~SettingsFileWriter()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        stopping = true;
    }
    changed.notify_all();
    thread.join();
}

void SettingsFileWriter::write (juce::String text)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (! pending.has_value())
            pendingSince = Clock::now(); // a burst settles from its first text
        pending = std::move (text);
        ++handedOver;
    }
    changed.notify_all();
}

std::optional<SettingsFileWriter::Outcome> SettingsFileWriter::flush (std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> guard (lock);
    const auto wanted = handedOver;
    ++flushesWaiting;
    changed.notify_all(); // the thread stops settling
    const bool done = changed.wait_for (guard, timeout, [&] { return tried >= wanted; });
    --flushesWaiting;
    if (! done)
        return std::nullopt;
    return outcome;
}

SettingsFileWriter::Outcome SettingsFileWriter::lastOutcome() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return outcome;
}

int SettingsFileWriter::attempts() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return attemptsMade;
}

SettingsFileWriter::Outcome SettingsFileWriter::attempt (const juce::String& text) const
{
    if (const auto refused = settingsFiles::whyNotReplaceable (target); refused.isNotEmpty())
        return { false, refused };
    if (! settingsFiles::writeTextFile (text, target))
        return { false, "the folder cannot be written" };
    return {};
}

void SettingsFileWriter::run()
{
    pthread_setname_np (pthread_self(), threadName); // as the tools that list threads show it
    std::unique_lock<std::mutex> guard (lock);
    for (;;)
    {
        if (pending.has_value())
        {
            // A burst of changes (a drag) settles first, unless someone waits for it.
            changed.wait_until (guard, pendingSince + settleTime, [&] { return stopping || flushesWaiting > 0; });
            const auto text = std::move (*pending);
            pending.reset();
            const auto number = handedOver;

            guard.unlock();
            const auto result = attempt (text);
            guard.lock();

            outcome = result;
            tried = number;
            ++attemptsMade;
            if (result.written)
                failed.reset();
            else
                failed = text;
            changed.notify_all(); // a flush waiting for it
            guard.unlock();
            if (attemptEnded)
                attemptEnded();
            guard.lock();
            continue;
        }
        if (stopping)
            return; // a failed text is not tried again on the way out: the owner was told
        if (failed.has_value())
        {
            // Tried again later, unless a newer text comes first.
            if (! changed.wait_for (guard, retryInterval, [&] { return stopping || pending.has_value(); }))
            {
                pending = std::move (*failed);
                failed.reset();
                pendingSince = Clock::now() - settleTime;
            }
            continue;
        }
        changed.wait (guard, [&] { return stopping || pending.has_value(); });
    }
}

} // namespace corvane
