/*
 * Gives access to one section of the settings through the store and copes with absent settings.
 * Reads need no claim, while writes funnel through writeValue, which demands the held claim and
 * notes whether a value really changed. That note lasts until a save succeeds, and saveIfChanged
 * goes by it.
 */
#include "SettingsSection.h"

namespace corvane
{

SettingsView::SettingsView (std::shared_ptr<xmlCorvaneConfig> settings, const char* sectionTag)
    : config (std::move (settings)),
      tag (sectionTag)
{}

SettingsSection::SettingsSection (std::shared_ptr<xmlCorvaneConfig> settings, const char* sectionTag, const juce::String& writer)
    : SettingsView (std::move (settings), sectionTag)
{
    // Tests `config` because `settings` has already been moved into the base. The claim is
    // destroyed before the base's `config`, so the store still exists when the claim gives the
    // section back.
    if (config != nullptr)
        claim = std::make_unique<SettingsStore::SectionClaim> (config->getStore(), tag, writer);
}

juce::XmlElement* SettingsSection::element() const
{
    return isWriter() ? config->getSection (tag) : nullptr;
}

bool SettingsView::has (const char* key) const
{
    return config != nullptr && config->getStore().isStored (id (key));
}

bool SettingsView::readBool (const char* key) const
{
    return config != nullptr && config->getStore().getBool (id (key));
}

int SettingsView::readInt (const char* key) const
{
    return config != nullptr ? config->getStore().getInt (id (key)) : 0;
}

double SettingsView::readDouble (const char* key) const
{
    return config != nullptr ? config->getStore().getDouble (id (key)) : 0.0;
}

bool SettingsSection::writeValue (const char* key, const SettingKey::Value& value, bool exact)
{
    if (! isWriter())
        return false;
    const auto written = claim->set (key, value, exact ? SettingsStore::DoubleForm::exact : SettingsStore::DoubleForm::framework);
    // Adds to the note rather than replacing it: after 0.5 to 0.6, writing 0.6 again is unchanged
    // but must not hide the unsaved first write.
    changedSinceSave = changedSinceSave || written == SettingsStore::Written::changed;
    return written != SettingsStore::Written::refused;
}

bool SettingsSection::write (const char* key, bool value)
{
    return writeValue (key, value, false);
}

bool SettingsSection::write (const char* key, int value)
{
    return writeValue (key, value, false);
}

bool SettingsSection::write (const char* key, double value)
{
    return writeValue (key, value, false);
}

bool SettingsSection::writeExact (const char* key, double value)
{
    return writeValue (key, value, true);
}

bool SettingsSection::save()
{
    if (! isWriter() || ! claim->save())
        return false; // a change not saved is tried again at the next save
    changedSinceSave = false;
    return true;
}

bool SettingsSection::saveIfChanged()
{
    // With nothing changed this is true even without a claim, as refused writes never set the
    // note.
    return ! changedSinceSave || save();
}

} // namespace corvane
