#pragma once

#include "app/GlobalEngine.h"
#include "engine/TunerEngine.h"

namespace corvane::panels
{

/** The engine every panel drives, asked for at each use: nullptr before the main
    window has made it, after it is gone, and in tests that build a panel alone. */
inline TunerEngine* engine()
{
    return globalEngine.get();
}

} // namespace corvane::panels
