#pragma once

#include "xmlCorvaneConfig.h"

#include <memory>

namespace corvane
{

/**
    One section of the settings as a panel uses it: read a key, write a key,
    save. Writing changes the tree in memory only; save() writes the file, and a
    panel calls it once the user's change is complete. Without settings (a
    panel built by a test) reads give the fallback and writes do nothing.
    Message thread only, as xmlCorvaneConfig.
*/
class SettingsSection
{
public:
    SettingsSection (std::shared_ptr<xmlCorvaneConfig> config, const char* tag);

    bool has (const char* key) const;
    bool readBool (const char* key) const; // "1", "true", "yes" ...; false when absent
    int readInt (const char* key, int otherwise = 0) const;
    double readDouble (const char* key, double otherwise = 0.0) const;

    void write (const char* key, bool value); // as 1 or 0
    void write (const char* key, int value);
    void write (const char* key, double value); // see xmlCorvaneConfig::setDouble

    /** Writes the whole settings file; false when it could not be written (the
        settings object tells the user). */
    bool save();

    /** The section itself, or nullptr without settings. */
    juce::XmlElement* element() const;

private:
    std::shared_ptr<xmlCorvaneConfig> config;
    const char* tag;
};

} // namespace corvane
