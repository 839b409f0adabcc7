#pragma once

#include "app/Globals.h"
#include "engine/tuneComponent.h"

namespace corvane::panels
{

/** The engine every panel drives, asked for at each use: nullptr before the main
    window has made it, after it is gone, and in tests that build a panel alone. */
inline tuneComponent* engine()
{
    return globalTuneComponent.get();
}

} // namespace corvane::panels
