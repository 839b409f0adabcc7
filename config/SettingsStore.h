#pragma once

#include "SettingKey.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <list>
#include <map>
#include <string>

class xmlCorvaneConfig;

// Global, as xmlCorvaneConfig and SettingKey: the application class bears the
// program's name, and the settings object, which holds the store, is known there.

/** A stored setting's name: its section and key, as SettingsKeys.h spells them. */
struct SettingId
{
    const char* section;
    const char* key;
};

/**
    The one owner of the settings' current values; the settings object holds it.

    A key's type, default and range are its entry in the settings' key table
    (xmlCorvaneConfig.cpp); its current value is the attribute in the tree the
    file was read into, so the file keeps its form. Through the store:
    - a read gives the current value as the key's type: the key's default
      when the stored text is not one the key allows, and nothing (false, 0,
      0.0, empty) when the key is absent (the settings object stores every key
      when it reads the file, so only a section emptied since reads so);
    - a change comes only from the section's writer (SettingsSection: one at a
      time per section), is checked against the key's range and tells the key's
      listeners at once;
    - anyone may listen to a key instead of being called by its writer.

    Message thread only, as the settings object: the audio and analysis threads
    read the engine's own copies of what they need, never the store.
*/
class SettingsStore
{
public:
    explicit SettingsStore (xmlCorvaneConfig& settings);
    ~SettingsStore();

    bool getBool (SettingId id) const;
    int getInt (SettingId id) const;
    double getDouble (SettingId id) const;
    /** Whether the tree holds a value for the key (a file may lack a key until it is first written). */
    bool isStored (SettingId id) const;

    /** A listener's registration; the listener is removed when it goes. */
    class Subscription
    {
    public:
        Subscription() = default;
        Subscription (Subscription&& other) noexcept;
        Subscription& operator= (Subscription&& other) noexcept;
        ~Subscription();
        void reset();

    private:
        friend class SettingsStore;
        Subscription (SettingsStore& store, int id)
            : store (&store),
              id (id)
        {}
        SettingsStore* store = nullptr;
        int id = 0;
    };

    /** Calls `changed` after every change of the key's value (not for a write
        of the value it already has). The store must outlive the subscription. */
    [[nodiscard]] Subscription listen (SettingId id, std::function<void()> changed);

    /** The section's writer, when there is one (a panel's or the engine's name for the log). */
    juce::String writerOf (const char* section) const;

    enum class DoubleForm
    {
        framework, // "0.25", "-2.0" where that reads back unchanged
        exact      // the shortest text that reads back as the same value
    };
    enum class Written
    {
        refused,   // an unknown key, another type, a value out of the key's range
        unchanged, // the value it had
        changed    // the listeners were told
    };

    /** The right to change one section: one claim per section lives at a time
        (a second one is not held, and its writes are refused). What a
        section's writer (SettingsSection) holds. */
    class SectionClaim
    {
    public:
        SectionClaim (SettingsStore& store, const char* section, const juce::String& who);
        ~SectionClaim();
        bool isHeld() const { return held; }
        /** Writes a value the key allows and tells the listeners when it changed. */
        Written set (const char* key, const SettingKey::Value& value, DoubleForm form);
        bool save();

    private:
        SettingsStore& store;
        const char* section;
        bool held;
        JUCE_DECLARE_NON_COPYABLE (SectionClaim)
    };

private:
    Written set (SettingId id, const SettingKey::Value& value, DoubleForm form);
    const SettingKey* keyOf (SettingId id) const;
    SettingKey::Value current (SettingId id) const;
    void tellListeners (SettingId id);

    struct Listener
    {
        int id;
        std::string section, key;
        std::function<void()> changed;
    };

    xmlCorvaneConfig& settings;
    std::list<Listener> listeners;
    int lastListenerId = 0;
    std::map<std::string, juce::String> writers; // section tag -> who writes it

    JUCE_DECLARE_NON_COPYABLE (SettingsStore)
};
