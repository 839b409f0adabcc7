#include "SettingsSection.h"

namespace corvane
{

SettingsSection::SettingsSection (std::shared_ptr<xmlCorvaneConfig> settings, const char* sectionTag)
    : config (std::move (settings)),
      tag (sectionTag)
{}

juce::XmlElement* SettingsSection::element() const
{
    return config != nullptr ? config->getSection (tag) : nullptr;
}

bool SettingsSection::has (const char* key) const
{
    auto* section = element();
    return section != nullptr && section->hasAttribute (key);
}

bool SettingsSection::readBool (const char* key) const
{
    auto* section = element();
    return section != nullptr && section->getBoolAttribute (key);
}

int SettingsSection::readInt (const char* key, int otherwise) const
{
    auto* section = element();
    return section != nullptr ? section->getIntAttribute (key, otherwise) : otherwise;
}

double SettingsSection::readDouble (const char* key, double otherwise) const
{
    auto* section = element();
    return section != nullptr ? section->getDoubleAttribute (key, otherwise) : otherwise;
}

void SettingsSection::write (const char* key, bool value)
{
    if (auto* section = element())
        section->setAttribute (key, value ? 1 : 0);
}

void SettingsSection::write (const char* key, int value)
{
    if (auto* section = element())
        section->setAttribute (key, value);
}

void SettingsSection::write (const char* key, double value)
{
    if (auto* section = element())
        xmlCorvaneConfig::setDouble (*section, key, value);
}

bool SettingsSection::save()
{
    return config != nullptr && config->save();
}

} // namespace corvane
