#include "SettingsStore.h"

#include "xmlCorvaneConfig.h"

#include <algorithm>
#include <cstring>
#include <vector>

SettingsStore::SettingsStore (xmlCorvaneConfig& owner)
    : settings (owner)
{}

SettingsStore::~SettingsStore()
{
    // Everyone who listens or writes holds the settings object: none is left.
    jassert (listeners.empty() && writers.empty());
}

const SettingKey* SettingsStore::keyOf (SettingId id) const
{
    for (const auto& section : xmlCorvaneConfig::sections)
    {
        if (std::strcmp (section.tag, id.section) != 0)
            continue;
        for (const auto& key : section.keys)
            if (key.name == id.key)
                return &key;
    }
    jassertfalse; // a key missing from the table: add it there with its default and range
    return nullptr;
}

namespace
{
/** What an absent key reads as: false, 0, 0.0 or an empty text, as the
    framework reads a missing attribute. */
SettingKey::Value nothingOfTypeOf (const SettingKey::Value& value)
{
    return std::visit ([] (const auto& typed) { return SettingKey::Value (std::decay_t<decltype (typed)> {}); }, value);
}
} // namespace

SettingKey::Value SettingsStore::current (SettingId id) const
{
    const auto* key = keyOf (id);
    if (key == nullptr)
        return {};
    const auto* section = settings.getSection (id.section);
    if (section == nullptr || ! section->hasAttribute (id.key))
        return nothingOfTypeOf (key->defaultValue);
    return key->read (section->getStringAttribute (id.key)).value_or (key->defaultValue);
}

namespace
{
template <typename T>
T as (const SettingKey::Value& value)
{
    const auto* typed = std::get_if<T> (&value);
    jassert (typed != nullptr); // read as another type than the table gives the key
    return typed != nullptr ? *typed : T {};
}
} // namespace

bool SettingsStore::getBool (SettingId id) const
{
    return as<bool> (current (id));
}

int SettingsStore::getInt (SettingId id) const
{
    return as<int> (current (id));
}

double SettingsStore::getDouble (SettingId id) const
{
    return as<double> (current (id));
}

bool SettingsStore::isStored (SettingId id) const
{
    const auto* section = settings.getSection (id.section);
    return section != nullptr && section->hasAttribute (id.key);
}

SettingsStore::Written SettingsStore::SectionClaim::set (const char* key, const SettingKey::Value& value, DoubleForm form)
{
    return held ? store.set ({ section, key }, value, form) : Written::refused;
}

bool SettingsStore::SectionClaim::save()
{
    return held && store.settings.saveSoon();
}

SettingsStore::Written SettingsStore::set (SettingId id, const SettingKey::Value& value, DoubleForm form)
{
    const auto* key = keyOf (id);
    auto* section = settings.getSection (id.section);
    if (key == nullptr || section == nullptr || value.index() != key->defaultValue.index())
        return Written::refused;

    if (const auto* number = std::get_if<int> (&value); number != nullptr && ! key->allows ((double) *number))
        return Written::refused;
    if (const auto* number = std::get_if<double> (&value); number != nullptr && ! key->allows (*number))
        return Written::refused;

    const bool changed = ! isStored (id) || current (id) != value;
    if (const auto* i = std::get_if<int> (&value))
        section->setAttribute (id.key, *i);
    else if (const auto* b = std::get_if<bool> (&value))
        section->setAttribute (id.key, *b ? 1 : 0);
    else if (const auto* text = std::get_if<juce::String> (&value))
        section->setAttribute (id.key, *text);
    else if (form == DoubleForm::exact)
        xmlCorvaneConfig::setExactDouble (*section, id.key, std::get<double> (value));
    else
        xmlCorvaneConfig::setDouble (*section, id.key, std::get<double> (value));

    if (! changed)
        return Written::unchanged;
    tellListeners (id);
    return Written::changed;
}

void SettingsStore::tellListeners (SettingId id)
{
    // A listener may subscribe or leave while it is told: the ones to tell are
    // noted first, each is looked up again before it is called, and it is
    // called through a copy, so that ending its own subscription does not
    // destroy the function that runs.
    std::vector<int> toTell;
    for (const auto& l : listeners)
        if (l.section == id.section && l.key == id.key)
            toTell.push_back (l.id);
    for (const int listenerId : toTell)
    {
        const auto found =
            std::find_if (listeners.begin(), listeners.end(), [listenerId] (const Listener& l) { return l.id == listenerId; });
        if (found == listeners.end())
            continue;
        const auto changed = found->changed;
        changed();
    }
}

SettingsStore::Subscription SettingsStore::listen (SettingId id, std::function<void()> changed)
{
    keyOf (id); // a key outside the table is a fault found here, not at the first change
    listeners.push_back ({ ++lastListenerId, id.section, id.key, std::move (changed) });
    return Subscription (*this, lastListenerId);
}

SettingsStore::SectionClaim::SectionClaim (SettingsStore& owner, const char* sectionTag, const juce::String& who)
    : store (owner),
      section (sectionTag),
      held (owner.writers.emplace (sectionTag, who).second)
{
    jassert (held); // two writers for one section: one of them should ask the other
}

SettingsStore::SectionClaim::~SectionClaim()
{
    if (held)
        store.writers.erase (section);
}

juce::String SettingsStore::writerOf (const char* section) const
{
    const auto found = writers.find (section);
    return found != writers.end() ? found->second : juce::String();
}

SettingsStore::Subscription::Subscription (Subscription&& other) noexcept
    : store (std::exchange (other.store, nullptr)),
      id (other.id)
{}

SettingsStore::Subscription& SettingsStore::Subscription::operator= (Subscription&& other) noexcept
{
    if (this != &other)
    {
        reset();
        store = std::exchange (other.store, nullptr);
        id = other.id;
    }
    return *this;
}

SettingsStore::Subscription::~Subscription()
{
    reset();
}

void SettingsStore::Subscription::reset()
{
    if (store != nullptr)
        store->listeners.remove_if ([this] (const Listener& l) { return l.id == id; });
    store = nullptr;
}
