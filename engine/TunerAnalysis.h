#pragma once

#include "analysis/ReadableRange.h"
#include "SignalPath.h"
#include "SingleNoteTracker.h"
#include "analysis/BackgroundMeasurement.h"
#include "analysis/CandidateGrids.h"
#include "analysis/FftStage.h"
#include "analysis/FinePitch.h"
#include "analysis/FineTrack.h"
#include "analysis/FrequencyScale.h"
#include "analysis/PartialResolver.h"
#include "analysis/SingleNote.h"
#include "analysis/StringEvaluator.h"
#include "analysis/TunerSnapshot.h"

#include <algorithm>

namespace corvane
{

/**
    The tuner's whole analysis without a window, a message thread or a device:
    the signal path that the audio side feeds, the FFT stage and the per-string
    evaluation that one analysis pass runs, and the frequency scale they share.

    The engine wraps it with its locks, settings file and panels; the offline
    analyser drives it directly, one pass per completed frame.
*/
class TunerAnalysis
{
public:
    TunerAnalysis();

    /** Configures everything for a device rate: decimation, hum set, the display
        range clamped to half the analysis rate, the banks and fresh string records.
        False, with nothing changed, for an unsupported rate. */
    bool setSampleRate (double deviceRate);

    /** Frame length 2^order (and the transform when the spectrum is on). */
    void setFftOrder (int order);

    /** Creates or releases the transform and the FFT buffers. Throws FftFactoryError
        for an order outside 1..26, leaving the spectrum off. */
    void setSpectrumEnabled (bool enable);

    /** Changes the user's shown range when low and high are valid for the
        analysis rate; rebuilds the banks and the string records. The range shown
        is the user's, widened as far as the tuning's grids need (see shownRange). */
    bool setShownFrequencyRange (int low, int high);

    /** Targets, labels and candidate grids for a readable tuning (see
        readable::isReadable; false, with nothing changed, for any other). Rebuilds
        the banks in place, the string records and the shown range, and restarts
        the frame. */
    bool setTuning (const Tuning& tuning);
    const Tuning& getTuning() const { return tuning; }
    /** The range the user chose (what the picture shows when the grids fit in it). */
    int getUserLowestHz() const { return userLowestHz; }
    int getUserHighestHz() const { return userHighestHz; }

    /** Per-string records, with these thresholds and `noCalcsInAverage` entries to average. */
    void buildStringStates();

    /** FFT magnitudes (spectrum on), the single-note estimates since the last
        pass, and the string evaluation of the ready frame; fills `singleNote`,
        and hides string readings that are partials of it. */
    void runPass();

    /** Brings the readings up to date between passes (SignalPath::readingHopEnded):
        the single-note estimates of the hops since the last call and the rule's
        decision on them (against the strings the last pass showed), then the fine
        readings of the note and of each string the last pass detected, from the
        latest stretches of the inputs. Which strings sound is still decided once
        per pass. `analysisEnd` and `singleNoteEnd` are the counts of
        signalPath.analysisHistory and of the single-note input to read up to.
        Returns false when there was nothing new to read. */
    bool updateReadings (int64_t analysisEnd, int64_t singleNoteEnd) noexcept;

    /** Copies what the last pass found into `snapshot` (the scale, the strings,
        the single note, the candidate powers, the FFT magnitudes while the
        spectrum is on, the tuning's spelling); its pass number and marks version
        are the caller's. Reads the ready frame: before the frame is released.
        Into a snapshot of the same sizes it allocates nothing. */
    void fillSnapshot (TunerSnapshot& snapshot);
    /** Copies only what updateReadings() changes (the strings and the single
        note) into a snapshot of the last pass. */
    void fillReadings (TunerSnapshot& snapshot) const;
    /** A string or the single note sounds in the current readings. */
    bool anythingSounds() const noexcept
    {
        return singleNote.present ||
            std::any_of (evaluator.stringStates.begin(), evaluator.stringStates.end(), [] (const StringState& s) { return s.detected; });
    }
    /** Changes whenever the string records are rebuilt (a new rate, frame,
        tuning, range or history): a snapshot of an older pass no longer matches them. */
    int getRecordsVersion() const { return recordsVersion; }

    void rebuildBanks();

    /** Forgets everything heard so far (filter states, frames, the single-note
        history), as a fresh start at the same settings. Not while the audio side
        feeds the signal path. */
    void clearHistory();

    /** Frames in the adaptive window (126 candidate powers per frame and string). */
    void setAdaptiveWindowBuffers (int buffers);

    SignalPath signalPath;
    StringEvaluator evaluator;
    /** The whole input's spectrum of each frame, against which the adaptive rule
        weighs a string (InputFloor.h). */
    InputFloor inputFloor;
    FftStage fftStage;
    FrequencyScale scale;

    /** The period estimates of the single-note input, and the rule that decides
        whether one clear note sounds. */
    SingleNoteTracker singleNoteTracker;

    /** The single clear note of the last pass (not present during a strum). */
    SingleNoteReading singleNote;

    /** Tells strings played with the clear note from its partials. */
    PartialResolver partialResolver;

    std::array<long double, numStrings> thresholds {};
    int noCalcsInAverage = 1;
    int noOfFullAudioRecordBuffersInCalcs = 3;

private:
    /** For each string the banks show on a partial of the clear note (2x, 3x ..
        within the note's multiple tolerance), whether a tone of its own sounds
        beside the partial, from the latest stretch of the single-note input up
        to the frame's end. */
    void resolvePartners (const std::array<overtones::ShownString, numStrings>& shownStrings, ClearNote& note) noexcept;

    std::vector<float> partnerWindow; // the single-note input's latest stretch (sized with the rate)
    ClearNote lastNote;               // the clear note of the pass before (hz 0: none)

    /** The single-note rule's decision on its latest estimates, against the
        strings the last pass showed. Between passes the rule only looks
        (SingleNoteRule::peek) and a shown note stays. A note that sounds only
        its even partials up to `singleNoteEnd` is the one an octave up. */
    void decideNote (bool betweenPasses, int64_t singleNoteEnd) noexcept;
    /** Over the single-note input's latest stretch, the note at `hz` sounds its
        second and fourth partials and nothing at its third and fifth. */
    bool soundsOnlyEvenPartials (double hz, int64_t singleNoteEnd) noexcept;
    /** The clear note refined on its first partial (the period guides; stretched
        upper partials and a weak first one pull the period, not this). */
    void refineNote (int64_t singleNoteEnd) noexcept;
    /** Each detected string's reading refined between its candidates, from the
        analysis signal's latest stretch; `fromBanks` takes the banks' reading as
        the guess (a pass), else the last fine reading (between passes). */
    void refineStrings (int64_t analysisEnd, bool fromBanks) noexcept;
    /** How far string s's fine reading may lie from the banks' reading of the last pass. */
    static double fineAllowanceHz (const StringState& s, bool atPass) noexcept;

    /** The inputs start again (a new rate, a cleared history): every track with them. */
    void forgetFineReadings() noexcept;

    FinePitch finePitch;
    std::vector<float> fineWindow; // the latest stretch of either input (sized with the rate)
    FineTrack noteTrack;
    MidiNote trackedNote = -1;      // the note noteTrack follows
    bool firstPartialClear = false; // its first partial stood over the noise when last read
    std::array<FineTrack, numStrings> stringTracks;
    std::array<overtones::ShownString, numStrings> lastShownStrings {}; // the strings the last pass showed
    int lastMainsHz = 0;
    double lastFundamentalShare = 0;
    int64_t lastReadingEnd = -1; // the analysis count the readings were last brought up to
    int recordsVersion = 0;

    /** The user's range widened to hold every string's grid, within half the
        analysis rate; applied to the scale. */
    void applyShownRange();

    Tuning tuning;
    int userLowestHz = FrequencyScale {}.lowestShownHz;
    int userHighestHz = FrequencyScale {}.highestShownHz;

    /** The scale's bin figures and the evaluator's main-lobe width for the current
        analysis rate and frame length. */
    void updateFrameResolution();
};

} // namespace corvane
