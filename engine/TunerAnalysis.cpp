#include "TunerAnalysis.h"
#include "ShownRangeFit.h"

#include <algorithm>
#include <cmath>

namespace corvane
{

namespace fine
{
/** The shortest stretch of the analysis signal a string's fine reading reads:
    its main lobe (13 Hz either side) stays clear of the neighbouring strings
    and of a lower string's second partial (E2's is 18 Hz from D3). While the
    string holds still the stretch grows to the longest (FineTrack.h). */
constexpr double stringShortestSeconds = 0.30, stringLongestSeconds = 1.0;
/** The shortest stretch of the single-note input the clear note's fine reading
    reads: eight periods, so that its main lobe stays clear of the second
    partial and of its own image at minus its frequency, and at least 0.1 s for
    precision; at most 0.3 s, so that a new note is read within a tenth of a
    second. It grows to the longest while the note holds still. */
constexpr double noteWindowPeriods = 8.0, noteShortestSeconds = 0.10, noteShortestAtMostSeconds = 0.30, noteLongestSeconds = 1.0;
/** How far the first partial may lie from the period's note: farther, the
    period's note stands (the partial found is another tone's). */
constexpr double noteShiftCents = 25.0;
/** How far the first partial must stand over the noise around it (in power)
    for its reading to be finer than the period's. */
constexpr double firstPartialOverFloor = 1000.0;
/** How far a string's fine reading may move from its guess (the banks' reading
    in a pass, the last fine one between passes): far more than a peg turns in
    a hop, less than the window's main lobe. */
constexpr double stringShiftShareOfLobe = 0.125;
/** How far a string's fine reading may lie from the banks' reading of the
    last pass: two candidates' spacings at the pass, and what a peg turns in a
    frame between passes more. Farther, the fine reading has found a stronger tone
    that its window cannot tell from the string's: a lower string's partial a
    few hertz off (E2's third beside B3 20 cents sharp), which the banks'
    narrower main lobe and the overtone rules keep apart. */
constexpr double stringDriftBetweenPassesHz = 0.5;
} // namespace fine

namespace octaveCheck
{
/** A period's note whose odd partials (the third and fifth) hold less than
    this share of the power its even ones hold sounds only every second
    partial: it is the note an octave up, under which something else (a guitar
    body's air resonance, a tone at half the note) makes the sound repeat at
    twice its period. A string sounds its odd partials too, a weak first
    partial or not (a wound string's third lies within 10 dB of its second). */
constexpr double oddShareOfEven = 0.01;
/** The even partials must carry at least this share of the sound: a lone tone
    with no partials at all is its own note. */
constexpr double evenShareOfSound = 0.3;
} // namespace octaveCheck

TunerAnalysis::TunerAnalysis()
{
    inputFloor.configure (signalPath.getFftOrder());
    setAdaptiveWindowBuffers (noOfFullAudioRecordBuffersInCalcs);
}

void TunerAnalysis::setAdaptiveWindowBuffers (int buffers)
{
    noOfFullAudioRecordBuffersInCalcs = buffers;
    evaluator.setAdaptiveWindowLength (candidatesPerString * buffers);
}

bool TunerAnalysis::setSampleRate (double deviceRate)
{
    if (! signalPath.setSampleRate (deviceRate))
        return false;

    singleNoteTracker.configure (signalPath.singleNoteInput.getRate());
    partialResolver.configure (signalPath.singleNoteInput.getRate());
    partnerWindow.assign ((size_t) partialResolver.longestLength(), 0.0f);
    lastNote = {};
    singleNote = {};
    const int fineLength = (int) std::ceil (std::max (fine::stringLongestSeconds * signalPath.getAnalysisRate(),
                                                      fine::noteLongestSeconds * signalPath.singleNoteInput.getRate()));
    fineWindow.assign ((size_t) fineLength, 0.0f);
    finePitch.configure (fineLength);
    lastReadingEnd = -1;
    forgetFineReadings();

    const double analysisRate = signalPath.getAnalysisRate();
    const int nyquist = (int) (uint16_t) (analysisRate * 0.5);
    if (userHighestHz > analysisRate * 0.5)
        userHighestHz = nyquist;
    applyShownRange();

    rebuildBanks();
    updateFrameResolution();
    signalPath.restartFrame();
    return true;
}

void TunerAnalysis::clearHistory()
{
    signalPath.clearHistory();
    singleNoteTracker.rule.reset();
    singleNote = {};
    lastNote = {};
    lastReadingEnd = -1;
    forgetFineReadings();
    ++recordsVersion;
}

void TunerAnalysis::updateFrameResolution()
{
    scale.updateBins (signalPath.getAnalysisRate(), signalPath.getFftSize());
    evaluator.setBinWidth (scale.hzPerBin);
}

void TunerAnalysis::rebuildBanks()
{
    signalPath.rebuildBanks (scale.pixelsPerHz, scale.lowestShownHz, tuning.targets());
    setAdaptiveWindowBuffers (noOfFullAudioRecordBuffersInCalcs);
    buildStringStates();
}

void TunerAnalysis::buildStringStates()
{
    evaluator.build (thresholds, noCalcsInAverage, tuning);
    ++recordsVersion;
}

void TunerAnalysis::setFftOrder (int order)
{
    signalPath.setFrameLength (order); // resizes the FFT buffers when the spectrum is on
    inputFloor.configure (order);
    if (signalPath.isSpectrumEnabled())
    {
        try
        {
            fftStage.create ((unsigned int) order);
        }
        catch (...)
        {
            signalPath.setSpectrumEnabled (false); // no transform: no spectrum
            throw;
        }
    }
    if (signalPath.getAnalysisRate() > 0)
        updateFrameResolution();
}

void TunerAnalysis::setSpectrumEnabled (bool enable)
{
    fftStage.release();
    signalPath.setSpectrumEnabled (false);
    if (! enable)
        return;

    fftStage.create ((unsigned int) signalPath.getFftOrder()); // may throw: spectrum stays off
    signalPath.setSpectrumEnabled (true);
    if (signalPath.getAnalysisRate() > 0)
        updateFrameResolution();
}

bool TunerAnalysis::setShownFrequencyRange (int low, int high)
{
    const int limit = (int) (signalPath.getAnalysisRate() * 0.5);
    // An empty range (high == low) would make the pixel scale infinite.
    if (! (high > low && low > 0 && high <= limit))
        return false;

    userLowestHz = low;
    userHighestHz = high;
    applyShownRange();
    rebuildBanks();
    signalPath.restartFrame();
    return true;
}

void TunerAnalysis::applyShownRange()
{
    fitShownRange (scale, tuning, userLowestHz, userHighestHz, signalPath.getAnalysisRate());
}

bool TunerAnalysis::setTuning (const Tuning& t)
{
    if (! readable::isReadable (t))
        return false;
    tuning = t;
    applyShownRange();
    if (signalPath.getAnalysisRate() > 0)
    {
        rebuildBanks();
        signalPath.restartFrame();
    }
    else
    {
        buildStringStates();
    }
    return true;
}

namespace
{
/** How near a mains line (the mains frequency, its 2nd or 3rd harmonic) a single
    note must be to count as that line. */
constexpr long double mainsLineCents = 15.0L;

/** Whether `hz` lies on the mains frequency or one of its first `harmonics`
    multiples. With the hum notch on, the lines it keeps from the strings are no
    note either: the single-note path has no notch of its own, and steady hum
    would otherwise be shown as a note (60 Hz as "B1"). */
bool onMainsLine (double hz, int mainsHz, int harmonics = 3)
{
    for (int harmonic = 1; harmonic <= harmonics; ++harmonic)
        if (std::abs (centsFrom ((long double) (mainsHz * harmonic), (long double) hz)) < mainsLineCents)
            return true;
    return false;
}
} // namespace

void TunerAnalysis::resolvePartners (const std::array<overtones::ShownString, numStrings>& shownStrings, ClearNote& note) noexcept
{
    const auto& input = signalPath.singleNoteInput;
    const int64_t end = input.writtenBy (signalPath.frameEndInputSample());
    int length = 0;
    // The note's partials 1 .. 3 as one tone each (found once per pass, when a
    // string needs them): the frequency over the partial number, and the level.
    constexpr int referencePartials = 3;
    std::array<double, referencePartials + 1> partialHz {}, partialLevel {};
    for (size_t i = 0; i < shownStrings.size(); ++i)
    {
        const auto& shown = shownStrings[i];
        if ((int) i == note.string || shown.hz <= 0 || std::round (shown.hz / note.hz) < 2 ||
            ! overtones::onMultipleOfNote (shown, note.hz, SingleNoteRule::multipleToleranceCents, evaluator.leakHz()))
            continue;
        if (length == 0)
        {
            length = (int) std::min<int64_t> (end, (int64_t) partnerWindow.size());
            if (length <= 0 || ! input.copyLatest (end, length, partnerWindow.data()))
                return; // overwritten while copying: the strings keep the plain rule
            for (int k = 1; k <= referencePartials; ++k)
                partialHz[(size_t) k] =
                    partialResolver.single (partnerWindow.data(), length, k * (double) note.hz, &partialLevel[(size_t) k]) / k;
        }
        // Where the partial must lie: n times the note's fundamental, taken from
        // the strongest of its first partials that a string at n times the note
        // does not sound on (its partials are multiples of n). The period would
        // do for a lone note, but a partner pulls it several cents.
        const int multiple = (int) std::round ((double) (shown.hz / note.hz));
        double fundamentalHz = (double) note.hz, strongest = 0;
        for (int k = 1; k <= referencePartials; ++k)
            if (k % multiple != 0 && partialLevel[(size_t) k] > strongest &&
                std::abs (centsFrom (note.hz, (long double) partialHz[(size_t) k])) <= SingleNoteRule::multipleToleranceCents)
            {
                strongest = partialLevel[(size_t) k];
                fundamentalHz = partialHz[(size_t) k];
            }
        note.partners[i] = partialResolver.split (partnerWindow.data(), length, multiple * fundamentalHz);
    }
}

void TunerAnalysis::runPass()
{
    if (auto* frame = signalPath.fftReadBuffer(); frame != nullptr && fftStage.exists())
        fftStage.computeMagnitudes (frame, signalPath.getFftSize());

    auto& bank = signalPath.readyFrameBank();
    std::array<long double, numStrings> secondPartials {};
    for (size_t i = 0; i < secondPartials.size(); ++i)
        secondPartials[i] = bank.probePower (i);

    const int mainsHz = signalPath.humFilterOn.load() ? (signalPath.use60HzFilter.load() ? 60 : 50) : 0;
    evaluator.setHumMains (mainsHz);
    inputFloor.measure (signalPath.readyFrameSamples(), signalPath.getFftSize(), signalPath.getAnalysisRate());
    const auto shownStrings = evaluator.measure (bank.bins, secondPartials, &inputFloor);

    // Up to the frame's end, as the banks: the reading does not depend on the block size.
    const auto& input = signalPath.singleNoteInput;
    singleNoteTracker.update (input, input.writtenBy (signalPath.frameEndInputSample()));
    auto& rule = singleNoteTracker.rule;
    double fundamentalShare = 0;
    // A bass note far below the strings must sound its fundamental; on the mains
    // frequency itself it is taken for hum, whose harmonics the strings show
    // as ever while the notch is off.
    const double candidate = rule.noteHz();
    if (candidate > 0 && SingleNoteRule::farBelowStrings (candidate, tuning) && ! onMainsLine (candidate, 50, 1) &&
        ! onMainsLine (candidate, 60, 1))
    {
        const int length = partialResolver.shareLength();
        const int64_t end = input.writtenBy (signalPath.frameEndInputSample());
        if (end >= length && input.copyLatest (end, length, partnerWindow.data()))
            fundamentalShare = partialResolver.share (partnerWindow.data(), length, candidate);
    }
    lastShownStrings = shownStrings;
    lastMainsHz = mainsHz;
    lastFundamentalShare = fundamentalShare;
    decideNote (false, input.writtenBy (signalPath.frameEndInputSample()));
    ClearNote clearNote;
    if (singleNote.present)
    {
        clearNote = { (long double) singleNote.hz, singleNote.string, singleNote.nearest, {}, false };
        lastNote = clearNote;
        resolvePartners (shownStrings, clearNote);
    }
    else if (lastNote.hz > 0)
    {
        // The note just went (its input's window is 97 ms), but this frame
        // still holds its tail: for one pass it keeps the strings on its slope dark.
        clearNote = lastNote;
        clearNote.fading = true;
        lastNote = {};
    }
    evaluator.finish (scale.pixelsPerHz, scale.lowestShownHz, clearNote);

    // Each string's probe follows its reading's second partial. This bank is ours
    // until the frame is released, and is filled again from the frame after next.
    for (size_t i = 0; i < secondPartials.size(); ++i)
        bank.tuneProbe (i, 2 * evaluator.stringStates[i].best.frequency, signalPath.getAnalysisRate());

    // The fine readings of the frame's end, as those between passes.
    refineNote (input.writtenBy (signalPath.frameEndInputSample()));
    refineStrings (signalPath.frameEndAnalysisSample(), true);
    lastReadingEnd = signalPath.frameEndAnalysisSample();
}

bool TunerAnalysis::soundsOnlyEvenPartials (double hz, int64_t singleNoteEnd) noexcept
{
    const auto& input = signalPath.singleNoteInput;
    const int length = partialResolver.shareLength();
    if (hz <= 0 || 2 * hz > PeriodEstimator::highestHz || 5 * hz >= 0.5 * input.getRate() || singleNoteEnd < length ||
        ! input.copyLatest (singleNoteEnd, length, partnerWindow.data()))
        return false;
    const auto shareAt = [&] (double partialHz) { return partialResolver.share (partnerWindow.data(), length, partialHz); };
    const double even = shareAt (2 * hz) + shareAt (4 * hz);
    const double odd = shareAt (3 * hz) + shareAt (5 * hz);
    return even >= octaveCheck::evenShareOfSound && odd < octaveCheck::oddShareOfEven * even;
}

void TunerAnalysis::decideNote (bool betweenPasses, int64_t singleNoteEnd) noexcept
{
    auto& rule = singleNoteTracker.rule;
    const double leak = (double) evaluator.leakHz();
    auto note = betweenPasses ? rule.peek (lastShownStrings, tuning, leak, lastFundamentalShare)
                              : rule.decide (lastShownStrings, tuning, leak, lastFundamentalShare);
    if (note.present && soundsOnlyEvenPartials (note.hz, singleNoteEnd))
        note = readingOf (2 * note.hz, note.clarity, tuning);
    if (note.present && lastMainsHz > 0 && onMainsLine (note.hz, lastMainsHz))
        note = {};
    // Between passes a note may come, never go: the passes decide that.
    if (note.present || ! betweenPasses)
        singleNote = note;
}

bool TunerAnalysis::updateReadings (int64_t analysisEnd, int64_t singleNoteEnd) noexcept
{
    if (analysisEnd == lastReadingEnd || signalPath.getAnalysisRate() <= 0)
        return false;
    lastReadingEnd = analysisEnd;
    singleNoteTracker.update (signalPath.singleNoteInput, singleNoteEnd);
    decideNote (true, singleNoteEnd);
    refineNote (singleNoteEnd);
    refineStrings (analysisEnd, false);
    return true;
}

void TunerAnalysis::forgetFineReadings() noexcept
{
    noteTrack.reset();
    trackedNote = -1;
    for (auto& track : stringTracks)
        track.reset();
}

void TunerAnalysis::refineNote (int64_t singleNoteEnd) noexcept
{
    if (! singleNote.present || singleNote.hz <= 0)
    {
        noteTrack.reset();
        trackedNote = -1;
        return;
    }
    if (singleNote.nearest != trackedNote)
    {
        noteTrack.reset(); // another note: its stretch starts short
        trackedNote = singleNote.nearest;
    }
    const auto& input = signalPath.singleNoteInput;
    const double rate = input.getRate();
    const double shortest =
        std::clamp (fine::noteWindowPeriods / singleNote.hz, fine::noteShortestSeconds, fine::noteShortestAtMostSeconds);
    const int longestLength = std::min ((int) std::ceil (fine::noteLongestSeconds * rate), (int) fineWindow.size());
    const FineTrack::Stretches stretches { std::min ((int) std::ceil (shortest * rate), longestLength), longestLength };
    const double guess = singleNote.hz; // the period's note
    const double peak = noteTrack.update (finePitch, input, fineWindow.data(), singleNoteEnd, rate, guess, stretches,
                                          guess * (std::exp2 (fine::noteShiftCents / 1200) - 1));
    if (peak <= 0)
        return;
    // A first partial that noise buries (a wound string's, 20 dB under its
    // second, as it dies away) reads the noise: the period, which all the
    // partials make, stands then. The floor is measured midway to the
    // neighbouring partials, outside the window's main lobe.
    if (noteTrack.readAfresh())
    {
        const double at[3] = { 0.5 * peak, peak, 1.5 * peak };
        double power[3];
        finePitch.lastStretchPowers (rate, at, power);
        firstPartialClear = power[1] >= fine::firstPartialOverFloor * 0.5 * (power[0] + power[2]);
    }
    if (firstPartialClear)
        singleNote = readingOf (peak, singleNote.clarity, tuning);
}

double TunerAnalysis::fineAllowanceHz (const StringState& s, bool atPass) noexcept
{
    // The candidates' spacing where the banks read the string: 0.1 Hz near its
    // target, coarser farther off (CandidateGrids.h).
    const double offset = std::abs ((double) (s.best.frequency - s.targetHz));
    const double spacing = offset <= (double) fineGridHalfWidthHz ? 0.1 : offset <= 2 * (double) fineGridHalfWidthHz ? 0.5 : 1.0;
    // Two spacings: a strum's neighbours pull the banks' peak a little too.
    return atPass ? 2 * spacing : 2 * spacing + fine::stringDriftBetweenPassesHz;
}

void TunerAnalysis::refineStrings (int64_t analysisEnd, bool fromBanks) noexcept
{
    const double rate = signalPath.getAnalysisRate();
    const int longestLength = std::min ((int) std::lround (fine::stringLongestSeconds * rate), (int) fineWindow.size());
    const FineTrack::Stretches stretches { std::min ((int) std::lround (fine::stringShortestSeconds * rate), longestLength),
                                           longestLength };
    const double maxShiftHz = fine::stringShiftShareOfLobe * FinePitch::mainLobeHz (stretches.shortest, rate);
    for (int i = 0; i < numStrings; ++i)
    {
        auto& s = evaluator.stringStates[(size_t) i];
        auto& track = stringTracks[(size_t) i];
        if (! s.detected)
        {
            track.reset();
            s.fineHz = 0;
            continue;
        }
        if (evaluator.readBesidePartial (i))
        {
            track.reset();
            s.fineHz = s.best.frequency; // the resolver's own tone, already fine
            continue;
        }
        const double guess = (double) (fromBanks || s.fineHz <= 0 ? s.best.frequency : s.fineHz);
        const double peak =
            track.update (finePitch, signalPath.analysisHistory, fineWindow.data(), analysisEnd, rate, guess, stretches, maxShiftHz);
        if (peak > 0 && evaluator.withinGrid (i, peak) && std::abs (peak - (double) s.best.frequency) <= fineAllowanceHz (s, fromBanks))
            s.fineHz = peak;
        else
        {
            track.reset();
            s.fineHz = 0; // no peak of its own: the banks' reading is shown
        }
    }
}

void TunerAnalysis::fillSnapshot (TunerSnapshot& snapshot)
{
    // Assigning into vectors of the sizes they held before reuses their storage.
    snapshot.scale = scale;
    snapshot.strings = evaluator.stringStates;
    snapshot.note = singleNote;
    snapshot.bins = signalPath.readyBins();
    snapshot.spectrumEnabled = signalPath.isSpectrumEnabled();
    if (const double* magnitudes = signalPath.fftReadBuffer())
    {
        // The picture reads the bins up to the highest shown one; the buffer holds 2 * fftSize.
        const int count = std::clamp (scale.highestShownBin + 1, 0, 2 * signalPath.getFftSize());
        snapshot.spectrum.assign (magnitudes, magnitudes + count);
    }
    else
    {
        snapshot.spectrum.clear();
    }
    snapshot.flatNoteNames = tuning.flats;
    snapshot.impulseTestMode = signalPath.impulseTestMode;
}

void TunerAnalysis::fillReadings (TunerSnapshot& snapshot) const
{
    snapshot.strings = evaluator.stringStates; // the same sizes: no allocation
    snapshot.note = singleNote;
}

} // namespace corvane
