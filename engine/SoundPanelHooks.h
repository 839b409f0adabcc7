#pragma once

#include "analysis/Tuning.h"

namespace corvane
{

/** What the engine asks of the Sound Control panel: a change of the device's
    sample rate ended every tone at once, so the tone buttons go off; a new tuning
    gives the tone buttons its labels. Called on the message thread. */
class SoundPanelHooks
{
public:
    virtual ~SoundPanelHooks() = default;

    virtual void resetStringButtons() = 0;
    virtual void showTuning (const Tuning& tuning) = 0;
};

} // namespace corvane
