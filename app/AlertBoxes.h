#pragma once

/** The warning boxes the user sees: the framework's modal warning box, installed
    as the handler of the engine's alerts (ui/UserAlerts.h); a withdrawn warning's
    box closes as if dismissed, with no button chosen (-1). Declared outside
    the program's namespace: the application class in Main.cpp bears its name. */
void installModalAlertBoxes();
