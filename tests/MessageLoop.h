#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

namespace corvane::test
{

/** Runs the message loop until `done` or the time-out; returns `done()`. */
inline bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return done();
}

/** Runs the message loop until everything posted before this call was handled
    (messages are delivered in order: a marker posted now runs after them). */
inline bool drainMessages()
{
    auto marker = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([marker] { *marker = true; });
    return pumpUntil ([marker] { return marker->load(); });
}

inline void pumpFor (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

} // namespace corvane::test
