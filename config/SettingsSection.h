#pragma once

#include "SettingsStore.h"
#include "xmlCorvaneConfig.h"

#include <memory>

namespace corvane
{

/**
    One settings section to read: each key's current value, or its default.
    Without settings (a panel built by a test) reads give false and 0.
    Message thread only, as the store.
*/
class SettingsView
{
public:
    SettingsView (std::shared_ptr<xmlCorvaneConfig> config, const char* tag);

    bool has (const char* key) const;
    bool readBool (const char* key) const;
    int readInt (const char* key) const;
    double readDouble (const char* key) const;

protected:
    SettingId id (const char* key) const { return { tag, key }; }

    std::shared_ptr<xmlCorvaneConfig> config;
    const char* tag;
};

/**
    The writer of one settings section, and its reader: whoever holds it is the
    only one who changes that section (the store refuses a second writer while
    this one lives; the others ask the writer, or listen to the store).

    A write is checked against the key's range (a value outside is refused and
    false returned) and tells the key's listeners at once; it changes the tree
    in memory only, and save() has the file written once the user's change is
    complete. Without settings (a panel built by a test) writes do nothing.
    Message thread only, as the store.
*/
class SettingsSection : public SettingsView
{
public:
    /** `writer` names the holder in the store (what a second claim is told). */
    SettingsSection (std::shared_ptr<xmlCorvaneConfig> config, const char* tag, const juce::String& writer);

    bool write (const char* key, bool value); // as 1 or 0
    bool write (const char* key, int value);
    bool write (const char* key, double value); // see xmlCorvaneConfig::setDouble
    /** A measured value that must survive a restart unchanged (see xmlCorvaneConfig::setExactDouble). */
    bool writeExact (const char* key, double value);

    /** Hands the whole settings file to the settings' writer thread, which
        writes it shortly (xmlCorvaneConfig::saveSoon): never waits for the disk.
        False when this is not the writer or nothing can be written at all (the
        settings object tells the user, as it does of a failed write). */
    bool save();
    /** Saves when a write since the last save changed a value. */
    bool saveIfChanged();

    /** The section itself for its writer, who reads and writes it whole (the
        tuning); nullptr without settings or when this is not the writer. */
    juce::XmlElement* element() const;

    /** Whether this is the section's writer (false: another one was, and writes are refused). */
    bool isWriter() const { return claim != nullptr && claim->isHeld(); }

private:
    bool writeValue (const char* key, const SettingKey::Value& value, bool exact);

    std::unique_ptr<SettingsStore::SectionClaim> claim; // none without settings
    bool changedSinceSave = false;

    JUCE_DECLARE_NON_COPYABLE (SettingsSection)
};

} // namespace corvane
