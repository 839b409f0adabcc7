#pragma once

#include <vector>

namespace corvane
{

/** The block size and rate the device is set to on a first start. */
struct FirstStartSetup
{
    int bufferSize = 0;
    double sampleRate = 0.0;
};

/** The first start's choice (no saved device state) from what the opened device
    offers, in any order: its largest block size, or 1024 when larger ones exist
    and 1024 is offered too (0 when it lists none), and its lowest rate, raised to
    44100 Hz when lower (44100 Hz when it lists none). */
FirstStartSetup chooseFirstStartSetup (const std::vector<int>& bufferSizes, const std::vector<double>& sampleRates);

} // namespace corvane
