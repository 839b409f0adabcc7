#include "TunerPlugin.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace corvane::lv2
{

namespace
{
/** 256-sample frames: about a third of a second per pass at the analysis rates
    (750 to 882 Hz), the program's default frame length. */
constexpr int frameOrder = 8;
/** Each pass's own strongest candidate: a host's control outputs are read (and
    recorded or automated) by the block, so they show no averaging lag. */
constexpr int passesAveraged = 1;

/** Longer runs of zeros are silence (the sound stopped), not a dropout: 0.1 s at
    48 kHz, longer than any host's period. */
constexpr uint32_t longestDropoutSamples = 4800;
/** A run this short is a sound's own zero crossing region at the lowest levels. */
constexpr uint32_t shortestDropoutSamples = 16;
/** The frame holding a hole, and the next one, which the band-pass's response to
    the hole's edges reaches into. */
constexpr int passesHeldAfterDropout = 2;

long double powerFromDb (float db)
{
    return std::pow (10.0L, (long double) db / 10.0L);
}
} // namespace

TunerPlugin::TunerPlugin (double rate)
    : sampleRate (rate),
      passPerFrame (
          analysis, [this] { takeReadings(); }, [this] { followReadings(); })
{
    configure();
}

void TunerPlugin::configure()
{
    // The preset list is made at its first use: here, not inside run().
    (void) tuningPresets();
    analysis.noCalcsInAverage = passesAveraged;
    analysis.setFftOrder (frameOrder);
    rateSupported = analysis.setSampleRate (sampleRate);
    activate();
}

void TunerPlugin::activate()
{
    startOver();
}

void TunerPlugin::startOver()
{
    readings = {};
    note = {};
    zeroRun = 0;
    soundBefore = false;
    passesToHold = 0;
    passesHeldInARow = 0;
    if (! rateSupported)
        return;
    analysis.buildStringStates();
    // Adaptive first: that sizes every string's floor history at its largest, so
    // switching modes later in run() only resizes within what is held.
    analysis.evaluator.setAdaptive (true);
    if (applied.thresholdMode == ThresholdMode::fixed)
        analysis.evaluator.setAdaptive (false);
    applyThresholds();
    // Activation means starting with no history: nothing the host sent before
    // (a burst included) reaches the readings that follow.
    analysis.clearHistory();
}

void TunerPlugin::connectPort (uint32_t port, void* data) noexcept
{
    if (port < numPorts)
        ports[port] = static_cast<float*> (data);
}

float TunerPlugin::control (uint32_t port) const noexcept
{
    // The host may send anything: what the port declares (its Turtle range and
    // default, from the same table) is what the analysis gets.
    const float* p = ports[port];
    return p != nullptr ? declaredControl (port, *p) : controlInputs[port - firstControlInput].defaultValue;
}

void TunerPlugin::readControls() noexcept
{
    applied.mute = control (mutePort) >= 0.5f;

    const auto mode = control (thresholdModePort) >= 0.5f ? ThresholdMode::fixed : ThresholdMode::adaptive;
    const float thresholdDb = control (thresholdPort);
    if (mode != applied.thresholdMode || thresholdDb != applied.thresholdDb)
    {
        const bool modeChanged = mode != applied.thresholdMode;
        applied.thresholdMode = mode;
        applied.thresholdDb = thresholdDb;
        if (modeChanged) // within the floor histories' capacity: no allocation
            analysis.evaluator.setAdaptive (mode == ThresholdMode::adaptive);
        applyThresholds();
    }

    const auto hum = (HumChoice) (int) std::lround (control (humPort));
    if (hum != applied.hum)
    {
        applied.hum = hum;
        auto& path = analysis.signalPath;
        path.humFilterOn = hum != HumChoice::off;
        path.use60HzFilter = hum == HumChoice::hz60;
        path.selectHumFilter (sampleRate); // points at a fixed table: no allocation
    }

    readTuningControls();
}

void TunerPlugin::readTuningControls() noexcept
{
    const auto request = TuningRequest::fromControls (control (tuningPort), control (a4Port), control (capoPort));
    if (request == applied.tuning)
        return;
    applied.tuning = request;
    // In place (no allocation); an unreadable tuning keeps the last readable one.
    if (! request.writeInto (nextTuning) || nextTuning == analysis.getTuning())
        return;
    analysis.setTuning (nextTuning);
    applyThresholds(); // the records start over with the analysis's thresholds
    readings = {};
    note = {};
}

void TunerPlugin::applyThresholds() noexcept
{
    // In adaptive mode the evaluator replaces these pass by pass.
    if (applied.thresholdMode == ThresholdMode::fixed)
        analysis.evaluator.setThresholdForAllStrings (powerFromDb (applied.thresholdDb));
}

void TunerPlugin::run (uint32_t numSamples) noexcept
{
    const float* in = ports[inputPort];
    float* out = ports[outputPort];

    // The host's bypass: the input passes as if the plug-in were not there, and
    // nothing is read. Enabled again, it starts over as after an activation, so
    // nothing heard before the bypass mixes into the readings after it.
    const bool enabled = control (enabledPort) >= 0.5f;
    if (enabled && ! wasEnabled)
        startOver();
    wasEnabled = enabled;
    if (! enabled)
    {
        readings = {};
        note = {};
        if (out != nullptr && out != in)
        {
            if (in != nullptr)
                std::memmove (out, in, numSamples * sizeof (float));
            else
                std::fill (out, out + numSamples, 0.0f);
        }
        writeReadings();
        return;
    }

    if (rateSupported && in != nullptr)
    {
        readControls();
        watchForDropouts (in, numSamples);
        // Runs a pass (takeReadings) at every frame the block completes.
        analysis.signalPath.processBlock (in, (int) numSamples);
    }
    else
    {
        applied.mute = control (mutePort) >= 0.5f;
    }

    if (out != nullptr)
    {
        if (applied.mute || in == nullptr)
            std::fill (out, out + numSamples, 0.0f);
        else if (out != in)
            std::memmove (out, in, numSamples * sizeof (float));
    }
    writeReadings();
}

void TunerPlugin::watchForDropouts (const float* in, uint32_t numSamples) noexcept
{
    bool hole = false;
    for (uint32_t i = 0; i < numSamples; ++i)
    {
        if (in[i] == 0.0f)
        {
            ++zeroRun;
            continue;
        }
        hole = hole || (soundBefore && zeroRun >= shortestDropoutSamples && zeroRun <= longestDropoutSamples);
        zeroRun = 0;
        soundBefore = true;
    }
    // A run still open at the block's end may be a hole whose end is yet to come.
    hole = hole || (soundBefore && zeroRun >= shortestDropoutSamples && zeroRun <= longestDropoutSamples);
    if (hole)
        passesToHold = passesHeldAfterDropout;
}

void TunerPlugin::takeReadings() noexcept
{
    // Never more than that in a row: a stream full of holes still shows readings.
    if (passesToHold > 0 && passesHeldInARow < passesHeldAfterDropout)
    {
        --passesToHold;
        ++passesHeldInARow;
        return;
    }
    passesToHold = std::max (passesToHold - 1, 0);
    passesHeldInARow = 0;

    const auto& states = analysis.evaluator.stringStates;
    for (size_t i = 0; i < readings.size() && i < states.size(); ++i)
        readings[i].sounding = states[i].detected;
    copyFineReadings();
}

void TunerPlugin::followReadings() noexcept
{
    // Between passes, unless a dropout holds the readings: a hole in the
    // stretch the fine readings read shifts them as it does the banks, until
    // the passes it holds have gone by.
    if (passesHeldInARow > 0 || passesToHold > 0)
        return;
    copyFineReadings();
}

void TunerPlugin::copyFineReadings() noexcept
{
    const auto& states = analysis.evaluator.stringStates;
    for (size_t i = 0; i < readings.size() && i < states.size(); ++i)
    {
        auto& r = readings[i];
        const auto& s = states[i];
        if (! r.sounding)
        {
            r.hz = r.cents = 0;
            continue;
        }
        // Offsets are from the string's exact equal-tempered target.
        r.hz = (float) s.readingHz();
        r.cents = (float) centsFrom (s.targetHz, s.readingHz());
    }

    // A note above the port's declared range is none (noteHighestHz, TunerPorts.h).
    const auto& single = analysis.singleNote;
    note = single.present && single.hz <= noteHighestHz ? NoteReading { (float) single.hz, (float) single.cents, (float) single.nearest }
                                                        : NoteReading {};
}

DisplayReadings TunerPlugin::displayReadings() const noexcept
{
    DisplayReadings shown;
    const auto& tuning = analysis.getTuning();
    for (int s = 0; s < numStrings; ++s)
    {
        const auto& r = readings[(size_t) s];
        shown.strings[(size_t) s] = { r.sounding, r.cents, tuning.soundingNote (s) };
    }
    shown.notePresent = note.number >= 0;
    shown.note = (MidiNote) note.number;
    shown.noteCents = note.cents;
    shown.flats = tuning.flats;
    return shown;
}

void TunerPlugin::writeReadings() noexcept
{
    for (int i = 0; i < numStrings; ++i)
    {
        const auto& r = readings[(size_t) i];
        const float values[readingsPerString] = { r.sounding ? 1.0f : 0.0f, r.hz, r.cents };
        for (uint32_t k = 0; k < readingsPerString; ++k)
            if (float* p = ports[readingPort (i, (Reading) k)])
                *p = values[k];
    }

    const float noteValues[numNoteOutputs] = { note.hz, note.cents, note.number };
    for (uint32_t k = 0; k < numNoteOutputs; ++k)
        if (float* p = ports[firstNoteOutput + k])
            *p = noteValues[k];
}

} // namespace corvane::lv2
