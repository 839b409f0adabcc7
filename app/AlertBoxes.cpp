#include "AlertBoxes.h"

#include "ui/UserAlerts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <vector>

namespace
{
/** The boxes showing now, innermost last (each lives on the stack of its modal loop). */
std::vector<juce::AlertWindow*>& openBoxes()
{
    static std::vector<juce::AlertWindow*> boxes;
    return boxes;
}
} // namespace

void installModalAlertBoxes()
{
    corvane::alerts::setHandler ([] (const corvane::alerts::Request& request) {
        juce::AlertWindow box (request.title, request.message, juce::MessageBoxIconType::WarningIcon);
        for (int i = 0; i < request.buttons.size(); ++i)
            box.addButton (request.buttons[i], i + 1);
        box.setAlwaysOnTop (true);
        openBoxes().push_back (&box);
        const int chosen = box.runModalLoop() - 1; // -1: withdrawn, no button chosen
        openBoxes().erase (std::remove (openBoxes().begin(), openBoxes().end(), &box), openBoxes().end());
        return chosen;
    });
    // A box's modal loop handles every message, so a withdrawal arrives while it shows.
    corvane::alerts::setWithdrawHandler ([] (const juce::String& title) {
        for (auto* box : openBoxes())
            if (box->getName() == title)
                box->exitModalState (0);
    });
}
