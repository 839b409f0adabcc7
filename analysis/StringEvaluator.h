#pragma once

#include "AdaptiveThreshold.h"
#include "CandidateGrids.h"
#include "GoertzelBank.h"
#include "GuitarStrings.h"
#include "HumRule.h"
#include "InputFloor.h"
#include "OvertoneRule.h"
#include "PartialResolver.h"

#include <array>
#include <string>
#include <vector>

/** One string's analysis record, updated once per analysis pass. */
struct StringState
{
    GoertzelBin best;                               // strongest candidate of the last pass
    std::string name;                               // the string's note in the tuning: "E2", "D2", "Eb4" ..
    long double targetHz = 0;                       // the note's frequency: off-tune values are measured from it
    long double threshold = 0;                      // minimum power for a detection
    bool detected = false;                          // the last pass detected the string
    std::vector<long double> recentOffsets;         // offsets of the latest detections, newest first (never grows past build()'s size)
    long double meanOffset = 0;                     // off-tune value in Hz
    long double fineHz = 0;                         // the reading refined between candidates, brought up to date between passes (0: none)
    double indicatorX = 0;                          // display column of the indicator
    corvane::adaptive::FloorHistory adaptiveWindow; // noise floors of the latest frames (adaptive mode)
    int bestIndex = 0;                              // grid index of `best`
    int overtoneOf = -1;                            // the lower string whose overtone this reading is, or -1
    corvane::CountedCandidates counted;             // the part of the grid that counts for the string

    /** What a player tunes by: the fine reading where there is one, else the
        averaged candidates of the Hz view. */
    long double readingHz() const noexcept { return fineHz > 0 ? fineHz : targetHz + meanOffset; }
};

namespace corvane
{

/** The single clear note of a pass, as the string evaluation uses it (hz 0: none). */
struct ClearNote
{
    long double hz = 0;
    int string = -1; // the string it belongs to
    int note = -1;   // its nearest note: a new note starts a new watch for played partners
    /** For each string on a partial of the note (2x, 3x ..) that the resolver
        looked at: whether a tone of its own sounds beside the partial. */
    std::array<PartialSplit, numStrings> partners {};
    /** The note of the pass before, gone from the single-note input but still
        in this pass's frame (which reaches a whole frame back): a string lit
        only by the slope of its tail is no string. */
    bool fading = false;
};

/**
    Turns the candidate powers of each completed frame into per-string detections
    and averaged off-tune values.

    In fixed mode each string's threshold is whatever it was given (typed, measured
    or kept from adaptive mode). In adaptive mode it is the power the adaptive rule
    asks for (AdaptiveThreshold.h): a multiple of the string's noise floor over the
    latest frames, and no less than a fraction of the strongest string. Adaptive
    mode then leaves out readings on a mains-hum line that do not ring from a
    pluck (HumRule.h) and marks the overtones of lower strings (OvertoneRule.h), which
    count for nothing and enter no average. The shown value averages the latest
    readings and restarts when the pitch moves (ShownValueAverager.h).
    Plain C++, run by the analysis pass (under the engine's analysis lock) or by the
    offline analyser.
*/
class StringEvaluator
{
public:
    /** Rebuilds the six records for a tuning's targets and labels: averages start
        from `noCalcsInAverage` zeros. */
    void build (const std::array<long double, numStrings>& thresholds, int noCalcsInAverage, const Tuning& tuning = {});

    /** One pass over the bins of a completed frame: fills each bin's power and
        updates the records. `secondPartialPowers` holds each string's power at
        twice its previous reading (0 where not measured). */
    void evaluate (std::vector<GoertzelBin>& readyBins, const std::array<long double, numStrings>& secondPartialPowers,
                   long double pixelsPerHz, int lowestShownHz);
    void evaluate (std::vector<GoertzelBin>& readyBins, long double pixelsPerHz, int lowestShownHz)
    {
        evaluate (readyBins, {}, pixelsPerHz, lowestShownHz);
    }

    /** The first half of evaluate(): powers, thresholds and the rules. Returns
        each string's reading where it counts. */
    /** In adaptive mode, a string's reading that `input` (when given, measured on
        the same frame) finds a remnant of something else does not count. */
    std::array<overtones::ShownString, numStrings> measure (std::vector<GoertzelBin>& readyBins,
                                                            const std::array<long double, numStrings>& secondPartialPowers,
                                                            const InputFloor* input = nullptr);

    /** The second half: a string reading on a partial of the clear note (2x,
        3x .., or the note itself on another string's grid) belongs to the note,
        however strong, and is marked as its overtone, unless a tone of its own
        sounds beside the partial (`note.partners`: the string then reads that
        tone, not the peak the two make in the bank) or the string was plucked
        while the note sounded (its power jumped by `onsetRatio` while the note's
        own string did not); then the averages and indicators. A `fading` note
        hides only the strings on its multiples, and its own string only where
        the note lies outside that string's grid. */
    void finish (long double pixelsPerHz, int lowestShownHz, const ClearNote& note = {});

    /** A power rise that marks a pluck (6 dB from one pass to the next). */
    static constexpr long double onsetRatio = 4.0L;
    /** How far from a partial the banks light a string at its grid's edge: the
        main lobe and a bin. */
    long double leakHz() const { return (adaptive::mainLobeBins + 1) * binWidthHz; }

    /** The mains frequency of the hum notch that is on (50 or 60), 0 with the notch off. */
    void setHumMains (int hz) { humMainsHz = hz; }

    /** Frame resolution (analysis rate / frame length): the floor leaves out two
        bins either side of a string's strongest candidate. */
    void setBinWidth (long double hz);

    /** Adaptive mode on: every string's floor history starts empty; off: released. */
    void setAdaptive (bool on);
    bool isAdaptive() const { return adaptive; }

    /** Window length in powers (126 per frame): the floor's median covers that many
        frames, at least five. Restarts the histories in adaptive mode. */
    void setAdaptiveWindowLength (int length);
    int getAdaptiveWindowLength() const { return adaptiveWindowLength; }

    /** Whether `hz` lies within the part of string i's grid that counts for it. */
    bool withinGrid (int string, long double hz) const noexcept
    {
        return hz >= gridLowHz[(size_t) string] && hz <= gridHighHz[(size_t) string];
    }
    /** The last finish() read string i from a tone beside a partial of the clear
        note (PartialResolver.h): its reading is that tone's, not a peak of the banks. */
    bool readBesidePartial (int string) const noexcept { return besidePartial[(size_t) string]; }

    void setThresholdForAllStrings (long double value);
    std::array<long double, numStrings> currentThresholds() const;

    std::vector<StringState> stringStates;

private:
    void updateAdaptiveThresholds (const std::vector<GoertzelBin>& readyBins);
    std::array<bool, numStrings> applyAdaptiveRules (const std::vector<GoertzelBin>& readyBins,
                                                     const std::array<long double, numStrings>& secondPartialPowers,
                                                     const InputFloor* input);
    /** The mean distance from a string's best candidate to its neighbours. */
    long double candidateStep (const std::vector<GoertzelBin>& readyBins, int string) const;
    /** The strongest candidate sits where a neighbouring string's target cuts this string's grid. */
    static bool atNeighbourCut (const StringState& s) noexcept;
    /** String i's reading as the single-note rules take it. */
    overtones::ShownString shownString (size_t i) const;
    void show (StringState& s, bool counts, long double pixelsPerHz, int lowestShownHz) const;
    int floorFrames() const;
    void resetFloorHistories();

    bool adaptive = false;
    int adaptiveWindowLength = 378;
    int noCalcsInAverage = 1;
    long double binWidthHz = 750.0L / 256.0L;

    /** Where each string's candidates start in the ready bank (found each pass). */
    std::array<int, numStrings> firstBin {};
    std::array<int, numStrings> binCount {};
    std::vector<long double> medianScratch; // sized with the histories, used per pass
    HumRule humRule;
    std::array<bool, numStrings> counts {};                          // this pass's, between measure() and finish()
    std::array<long double, numStrings> gridLowHz {}, gridHighHz {}; // the candidates that count, per string
    std::array<long double, numStrings> lastPowers {};               // each string's best power in the previous pass
    std::array<bool, numStrings> playedOverNote {};                  // plucked while the clear note sounded
    std::array<bool, numStrings> besidePartial {};                   // read from a tone beside the note's partial
    int watchedNote = -1;                                            // the clear note `playedOverNote` belongs to
    std::array<long double, numStrings> frameFloors {};              // this pass's, per string (adaptive mode)
    std::array<long double, numStrings> heldFloors {};               // the floors the rule used this pass
    int humMainsHz = 0;
};

} // namespace corvane
