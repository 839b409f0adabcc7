/*
 * Turns the attributes of the tuning section into a TuningSettings and back. Reading starts from
 * the defaults, replaces each part whose stored text is valid, then checks that tuning and capo
 * are readable together. It ends by writing the result back, so a read also repairs the section it
 * is given.
 */
#include "TuningSettings.h"

#include "analysis/StrictNumber.h"
#include "config/SettingsKeys.h"
#include "config/xmlCorvaneConfig.h"
#include "analysis/ReadableRange.h"

namespace corvane
{

namespace
{
namespace key = settingsKeys::tuning;

/** The number a whole attribute spells within [low, high], or nothing ("440.0"
    yes, "440 Hz", "4-4" and "" no). */
std::optional<double> numberIn (const juce::XmlElement& section, const char* key, double low, double high)
{
    return parseDecimalNumber (section.getStringAttribute (key).trim().toStdString(), low, high);
}
} // namespace

TuningSettings TuningSettings::read (juce::XmlElement& section)
{
    TuningSettings s;
    const TuningSettings defaults;

    const auto name = section.getStringAttribute (key::tuning).toStdString();
    const auto customNotes = Tuning::custom (section.getStringAttribute (key::customNotes).toStdString());
    // Replaces the whole tuning, reference pitch and capo included, so this must come before those
    // two are read. A name that is neither custom with valid notes nor a preset leaves the
    // default.
    if (name == Tuning::customName && customNotes)
        s.tuning = *customNotes;
    else if (const auto preset = Tuning::preset (name))
        s.tuning = *preset;

    if (const auto a4 = numberIn (section, key::a4Hz, lowestA4Hz, highestA4Hz); a4 && isValidA4 (*a4))
        s.tuning.a4Hz = *a4;

    if (const auto capo = parseWholeNumber (section.getStringAttribute (key::capo).trim().toStdString(), 0, highestCapo))
        s.tuning.capo = (int) *capo;

    // Gives up as little as possible: first only the capo, then, if that is not enough, the notes
    // too.
    if (! readable::isReadable (s.tuning))
        s.tuning.capo = 0;
    if (! readable::isReadable (s.tuning))
    {
        // Kept aside because assigning the default tuning overwrites the pitch, which was already
        // checked.
        const double a4 = s.tuning.a4Hz;
        s.tuning = defaults.tuning;
        s.tuning.a4Hz = a4;
    }

    const auto unit = section.getStringAttribute (key::offTuneUnit);
    // The match is exact, so "Cents" or a missing unit becomes hz and is stored as "Hz" below.
    s.unit = unit == "cents" ? OffTuneUnit::cents : unit == "strobe" ? OffTuneUnit::strobe : OffTuneUnit::hz;

    if (const auto tolerance = numberIn (section, key::inTuneCents, lowestInTuneCents, highestInTuneCents))
        s.inTuneCents = *tolerance;

    // What was bad is now the default: store that. A custom tuning's notes stay
    // stored while a preset is chosen.
    if (! customNotes)
        section.setAttribute (key::customNotes, Tuning {}.notesText());
    s.write (section);
    return s;
}

// Sets the attributes directly instead of through the store's set, so no key range is checked and
// no listener is told here.
void TuningSettings::write (juce::XmlElement& section) const
{
    section.setAttribute (key::tuning, juce::String (tuning.name));
    if (tuning.name == Tuning::customName)
        section.setAttribute (key::customNotes, juce::String (tuning.notesText()));
    xmlCorvaneConfig::setDouble (section, key::a4Hz, tuning.a4Hz);
    section.setAttribute (key::capo, tuning.capo);
    section.setAttribute (key::offTuneUnit, unit == OffTuneUnit::cents ? "cents" : unit == OffTuneUnit::strobe ? "strobe" : "Hz");
    xmlCorvaneConfig::setDouble (section, key::inTuneCents, inTuneCents);
}

} // namespace corvane
