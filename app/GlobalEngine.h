#pragma once

#include <memory>

namespace corvane
{
class TunerEngine;
}

/** The one tuning engine; created by the main window, released first when it
    goes (never by a static destructor, as the holders in Globals.h). Apart from
    Globals.h because app/Main.cpp, whose application class bears the name
    corvane, must not see namespace corvane. */
extern std::shared_ptr<corvane::TunerEngine>& globalEngine;
