#include "TuningSettings.h"

#include "config/xmlCorvaneConfig.h"
#include "engine/ReadableRange.h"

namespace corvane
{

namespace
{
constexpr const char* tuningKey = "tuning";
constexpr const char* customNotesKey = "customNotes";
constexpr const char* a4Key = "a4Hz";
constexpr const char* capoKey = "capo";
constexpr const char* unitKey = "offTuneUnit";
constexpr const char* toleranceKey = "inTuneCents";

/** The number a whole attribute spells, or nothing ("440.0" yes, "440 Hz" and "" no). */
std::optional<double> numberIn (const juce::XmlElement& section, const char* key)
{
    const auto text = section.getStringAttribute (key).trim();
    if (text.isEmpty() || ! text.containsOnly ("0123456789.-+eE"))
        return std::nullopt;
    return text.getDoubleValue();
}
} // namespace

TuningSettings TuningSettings::read (juce::XmlElement& section)
{
    TuningSettings s;
    const TuningSettings defaults;

    const auto name = section.getStringAttribute (tuningKey).toStdString();
    const auto customNotes = Tuning::custom (section.getStringAttribute (customNotesKey).toStdString());
    if (name == Tuning::customName && customNotes)
        s.tuning = *customNotes;
    else if (const auto preset = Tuning::preset (name))
        s.tuning = *preset;

    if (const auto a4 = numberIn (section, a4Key); a4 && isValidA4 (*a4))
        s.tuning.a4Hz = *a4;

    if (const auto capo = numberIn (section, capoKey); capo && *capo == (int) *capo && *capo >= 0 && *capo <= highestCapo)
        s.tuning.capo = (int) *capo;

    if (! readable::isReadable (s.tuning))
        s.tuning.capo = 0;
    if (! readable::isReadable (s.tuning))
    {
        const double a4 = s.tuning.a4Hz;
        s.tuning = defaults.tuning;
        s.tuning.a4Hz = a4;
    }

    const auto unit = section.getStringAttribute (unitKey);
    s.unit = unit == "cents" ? OffTuneUnit::cents : OffTuneUnit::hz;

    if (const auto tolerance = numberIn (section, toleranceKey); tolerance && *tolerance >= lowestInTuneCents && *tolerance <= highestInTuneCents)
        s.inTuneCents = *tolerance;

    // What was bad is now the default: store that. A custom tuning's notes stay
    // stored while a preset is chosen.
    if (! customNotes)
        section.setAttribute (customNotesKey, Tuning {}.notesText());
    s.write (section);
    return s;
}

void TuningSettings::write (juce::XmlElement& section) const
{
    section.setAttribute (tuningKey, juce::String (tuning.name));
    if (tuning.name == Tuning::customName)
        section.setAttribute (customNotesKey, juce::String (tuning.notesText()));
    xmlCorvaneConfig::setDouble (section, a4Key, tuning.a4Hz);
    section.setAttribute (capoKey, tuning.capo);
    section.setAttribute (unitKey, unit == OffTuneUnit::cents ? "cents" : "Hz");
    xmlCorvaneConfig::setDouble (section, toleranceKey, inTuneCents);
}

} // namespace corvane
