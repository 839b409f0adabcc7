#include "AlertBoxes.h"

namespace corvane::alerts
{

namespace
{
Handler& currentHandler()
{
    static Handler handler;
    return handler;
}

int runModalBox (const Request& request)
{
    juce::AlertWindow box (request.title, request.message, juce::MessageBoxIconType::WarningIcon);
    for (int i = 0; i < request.buttons.size(); ++i)
        box.addButton (request.buttons[i], i + 1);
    box.setAlwaysOnTop (true);
    return box.runModalLoop() - 1;
}
} // namespace

int showWarningBox (const juce::String& title, const juce::String& message, const juce::StringArray& buttons)
{
    const Request request { title, message, buttons };
    if (auto& handler = currentHandler())
        return handler (request);
    return runModalBox (request);
}

void setHandler (Handler handler)
{
    currentHandler() = std::move (handler);
}

} // namespace corvane::alerts
