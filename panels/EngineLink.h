#pragma once

#include "engine/TunerEngine.h"

#include <memory>

namespace corvane
{

/**
    The engine a panel drives, handed to the panel when it is made, and the
    panel's subscription to the engine's events.

    Held weakly: the main window releases the engine before its panels, so a
    panel asks for it at each use and gets nullptr once it is gone (and in tests
    that build a panel alone). The subscription ends with the link. Message
    thread only, as the panels.
*/
class EngineLink
{
public:
    EngineLink() = default;
    EngineLink (std::weak_ptr<TunerEngine> engine, EngineListener* listener = nullptr)
        : engine (std::move (engine)),
          listener (listener)
    {
        if (auto e = this->engine.lock(); e != nullptr && listener != nullptr)
            e->addListener (listener);
    }

    ~EngineLink()
    {
        if (auto e = engine.lock(); e != nullptr && listener != nullptr)
            e->removeListener (listener);
    }

    /** The engine, or nullptr. Valid until the message thread next returns to
        its loop: only the main window releases the engine, from that loop. */
    TunerEngine* get() const { return engine.lock().get(); }

private:
    std::weak_ptr<TunerEngine> engine;
    EngineListener* listener = nullptr;

    JUCE_DECLARE_NON_COPYABLE (EngineLink)
};

} // namespace corvane
