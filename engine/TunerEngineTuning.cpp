// The tuning: which notes the strings are tuned to, at which reference pitch,
// with which capo, and how off-tune values are shown. Message thread.

#include "TunerEngine.h"

#include "engine/HumNotchResponse.h"
#include "analysis/ReadableRange.h"

using namespace corvane;

void TunerEngine::loadTuningSettings()
{
    auto* section = tuningSection.element();
    if (section == nullptr)
        return;
    const auto stored = TuningSettings::read (*section); // bad values come back as defaults
    tuningSection.save();
    applyTuningSettings (stored);
}

juce::String TunerEngine::setTuningSettings (const TuningSettings& settings)
{
    const auto why = readable::whyUnreadable (settings.tuning);
    if (! why.empty())
        return why;

    applyTuningSettings (settings);
    if (auto* section = tuningSection.element())
    {
        // The whole section at once (its keys are read together): the tuning's
        // listeners hear of it through tuningChanged.
        settings.write (*section);
        tuningSection.save();
    }
    return {};
}

void TunerEngine::applyTuningSettings (const TuningSettings& settings)
{
    offTuneInCents = settings.unit == OffTuneUnit::cents;
    offTuneStrobe = settings.unit == OffTuneUnit::strobe;
    inTuneCents = settings.inTuneCents;

    if (settings.tuning != analysis.getTuning())
    {
        // The new grids' coefficients are computed here, under both locks, in the
        // banks' own storage (no allocation): the analysis pass waits for
        // analysisLock, and the audio thread, which only tries signalPathLock,
        // skips the analysis of the blocks that arrive meanwhile. The frame
        // restarts, so no frame mixes the old grids with the new.
        const ReconfigurationLock reconfiguring (*this);
        analysis.thresholds = storedThresholds;
        analysis.setTuning (settings.tuning);
        ++stringMarksVersion; // the picture moves its string marks
    }
    tones.setToneFrequencies (settings.tuning.targets()); // under the tones' own lock
    tuningSettings = settings;
    listeners.call ([&settings] (EngineListener& l) { l.tuningChanged (settings.tuning); });
}

void TunerEngine::setHumFilter (int mainsHz)
{
    // The audio thread filters only while humFilterOn is set: it is cleared first
    // and set again only once the new coefficients are in place, so the audio
    // thread never runs a half-made choice.
    humFilterOn = false;
    use50HzFilter = mainsHz == 50;
    use60HzFilter = mainsHz == 60;
    if (mainsHz == 50 || mainsHz == 60)
    {
        applyHumFilterChoice();
        humFilterOn = true;
    }
}

juce::String TunerEngine::humNotchWarning() const
{
    if (! humFilterOn.load())
        return {};
    const int mainsHz = use60HzFilter.load() ? 60 : 50;
    const auto* rate = findRateConfig (analysis.signalPath.getDeviceRate());
    const double analysisRate = rate != nullptr ? rate->analysisRate : readable::lowestAnalysisRate;
    const auto* notch =
        rate != nullptr ? (mainsHz == 60 ? rate->hum60 : rate->hum50) : (mainsHz == 60 ? &humFilter750Hz60 : &humFilter750Hz50);
    return humNotchWarningFor (analysis.getTuning(), *notch, analysisRate, mainsHz);
}
