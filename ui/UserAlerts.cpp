/*
 * Routes warnings and their withdrawal to two replaceable process-wide handlers, with calls doing
 * nothing visible while a handler is empty.
 */
#include "UserAlerts.h"

namespace corvane::alerts
{

namespace
{
Handler& currentHandler()
{
    // Created on first use, so a handler can be installed even during static initialisation
    // elsewhere.
    static Handler handler;
    return handler;
}

WithdrawHandler& currentWithdrawHandler()
{
    static WithdrawHandler handler;
    return handler;
}
} // namespace

int showWarningBox (const juce::String& title, const juce::String& message, const juce::StringArray& buttons)
{
    if (auto& handler = currentHandler())
        return handler ({ title, message, buttons });
    // Button indexes start at 0, so -1 cannot be mistaken for a choice.
    return -1;
}

void showWarning (const juce::String& title, const juce::String& message)
{
    showWarningBox (title, message, { "OK" });
}

void setHandler (Handler handler)
{
    currentHandler() = std::move (handler);
}

void withdrawWarning (const juce::String& title)
{
    if (auto& handler = currentWithdrawHandler())
        handler (title);
}

void setWithdrawHandler (WithdrawHandler handler)
{
    currentWithdrawHandler() = std::move (handler);
}

} // namespace corvane::alerts
