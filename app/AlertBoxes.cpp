#include "AlertBoxes.h"

#include "ui/UserAlerts.h"

#include <juce_gui_basics/juce_gui_basics.h>

void installModalAlertBoxes()
{
    corvane::alerts::setHandler ([] (const corvane::alerts::Request& request) {
        juce::AlertWindow box (request.title, request.message, juce::MessageBoxIconType::WarningIcon);
        for (int i = 0; i < request.buttons.size(); ++i)
            box.addButton (request.buttons[i], i + 1);
        box.setAlwaysOnTop (true);
        return box.runModalLoop() - 1;
    });
}
