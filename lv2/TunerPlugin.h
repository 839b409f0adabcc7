#pragma once

#include "DisplayReadings.h"
#include "PortTuning.h"
#include "TunerPorts.h"
#include "engine/PassPerFrame.h"
#include "engine/TunerAnalysis.h"

#include <array>
#include <cstdint>

namespace corvane::lv2
{

/** What the control inputs asked for, as last applied to the analysis. */
struct TunerControls
{
    bool mute = false;
    ThresholdMode thresholdMode = ThresholdMode::adaptive;
    float thresholdDb = defaultFixedThresholdDb;
    HumChoice hum = HumChoice::off;
    TuningRequest tuning;
};

/** The single note as the note outputs show it. */
struct NoteReading
{
    float hz = noNoteHz;
    float cents = noNoteCents;
    float number = noNoteNumber;
};

/** One string's reading as the control outputs show it. */
struct StringReading
{
    bool sounding = false;
    float hz = 0;
    float cents = 0;
};

/**
    One instance of the plug-in: the tuner's analysis core behind the LV2 ports,
    with nothing shared between instances.

    Everything that allocates (the banks, the records, the adaptive histories at
    their largest) happens in the constructor, on the host's loading thread. run()
    feeds the input to the signal path and runs one analysis pass right where each
    frame completes, in the same call (PassPerFrame), so the readings follow the
    audio sample for sample and no second thread or hand-off exists. That keeps
    run() bounded: a pass costs far less than the Goertzel work of the frame it
    ends, and a block of at most 8192 samples completes at most a few frames.

    A change of tuning, A4 or capo is applied inside run(), at the block where the
    host changed the control: the analysis retunes its banks and restarts its six
    records in place (new coefficients for the 2 x 762 filters, about 1500 cosines),
    which allocates nothing, takes no lock, and costs less than the Goertzel work of
    one 256-sample frame. Handing the change to a worker thread (LV2's worker
    extension) would add a second copy of the analysis and a hand-over without
    making run() any more bounded, and tables for every preset, capo and A4 (13 x 8
    x 801) would hold far more than they save.
*/
class TunerPlugin
{
public:
    /** `sampleRate` is the host's; an unsupported one leaves the plug-in reading
        nothing (isRateSupported() false) while it still passes the audio through. */
    explicit TunerPlugin (double sampleRate);

    bool isRateSupported() const { return rateSupported; }

    void connectPort (uint32_t port, void* data) noexcept;

    /** Starts over, as after the host's (re)activation: no history, no readings. */
    void activate();

    /** Never allocates, locks or waits. Any block length, changing from call to call. */
    void run (uint32_t numSamples) noexcept;

    const std::array<StringReading, numStrings>& getReadings() const { return readings; }
    const NoteReading& getNote() const { return note; }
    const TunerAnalysis& getAnalysis() const { return analysis; }
    /** The readings of the last block as the inline display draws them. Allocates nothing. */
    DisplayReadings displayReadings() const noexcept;

private:
    void configure();
    /** No history, no readings: at activation and when the host's bypass ends.
        Allocates nothing once the constructor has run (the records restart in place). */
    void startOver();
    void readControls() noexcept;
    void applyThresholds() noexcept;
    void readTuningControls() noexcept;
    void watchForDropouts (const float* in, uint32_t numSamples) noexcept;
    void takeReadings() noexcept;
    /** At every reading hop between passes: the fine readings, unless a dropout
        holds the outputs. */
    void followReadings() noexcept;
    /** The fine readings of the sounding strings and the single note into the outputs. */
    void copyFineReadings() noexcept;
    void writeReadings() noexcept;
    /** A control input's value within the range its port declares; its
        declared default when it is not connected or not finite. */
    float control (uint32_t port) const noexcept;

    const double sampleRate;
    bool rateSupported = false;
    bool wasEnabled = true; // the `enabled` port at the last block
    TunerAnalysis analysis;
    PassPerFrame passPerFrame;
    TunerControls applied;
    std::array<StringReading, numStrings> readings {};
    NoteReading note;

    /** Dropouts: a host that misses a deadline (an xrun) hands a hole of exact
        zeros in the middle of a sound. Its two edges spread the sound over every
        string's filters, which lit a string beside a steady tone (E2 beside A2)
        for a pass; the passes that saw a hole keep the readings of the pass before. */
    uint32_t zeroRun = 0;     // exact zeros since the last other sample
    bool soundBefore = false; // a non-zero sample came before the run
    int passesToHold = 0;
    int passesHeldInARow = 0; /** The tuning being set up for the analysis; a member, so its name keeps its storage. */
    Tuning nextTuning;
    std::array<float*, numPorts> ports {};
};

} // namespace corvane::lv2
