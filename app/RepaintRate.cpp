#include "RepaintRate.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>

namespace repaintRate
{
void capDisplayRefreshRates (double hz)
{
#if JUCE_LINUX
    // The framework hands out its display list read-only, but owns it as a
    // modifiable object, so changing a field is well defined. It rebuilds the
    // list when the screens change; windows made or resized after that use the
    // display's own rate again, which only costs idle CPU time.
    auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
    for (auto& display : displays.displays)
        display.verticalFrequencyHz = std::min (display.verticalFrequencyHz.value_or (hz), hz);
#else
    juce::ignoreUnused (hz);
#endif
}
} // namespace repaintRate
