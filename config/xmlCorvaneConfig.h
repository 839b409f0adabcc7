#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <variant>
#include <vector>

/**
    The settings of the tuner: one XML tree in memory and one file on disk.

    The tree's root "CORVANECONFIG" holds the four sections "SOUNDCONTROL",
    "DISPLAYCONTROL", "AUDIOCONTROL" and "TUNING" (a file without the last gets
    it with its defaults: standard tuning at 440 Hz). Writers set attributes on a section and
    call save(), which rewrites the whole file. At construction the object takes
    over every earlier settings file of its folder (keeping only known keys),
    deletes those files and writes the current version's file.

    Used on the message thread only, or by a thread that holds the message
    manager lock (the end of a background measurement).
*/
class xmlCorvaneConfig : public juce::Component
{
public:
    using DefaultValue = std::variant<int, double, bool, juce::String>;
    using KeyList = std::vector<std::pair<juce::String, DefaultValue>>;

    /** Reads, migrates and rewrites the settings file in `folder`
        (by default the "corvane" folder of the user application data folder). */
    explicit xmlCorvaneConfig (const juce::File& folder = defaultFolder());
    ~xmlCorvaneConfig() override;

    /** Writes the whole tree to the settings file; does nothing when the folder
        could not be created. A failed write leaves the old file; false then. */
    bool save();

    /** The section with that tag, or nullptr when the settings have no such section. */
    juce::XmlElement* getSection (const juce::String& tag) const;

    juce::XmlElement* getSoundControl() const { return getSection ("SOUNDCONTROL"); }
    juce::XmlElement* getDisplayControl() const { return getSection ("DISPLAYCONTROL"); }
    juce::XmlElement* getAudioControl() const { return getSection ("AUDIOCONTROL"); }
    juce::XmlElement* getTuning() const { return getSection ("TUNING"); }

    const juce::File& getConfigFolder() const { return configFolder; }
    const juce::File& getConfigFile() const { return configFile; }

    /** Writes a double in the framework's double form ("0.0", "0.25") when that
        reads back unchanged, else exactly (see setExactDouble). */
    static void setDouble (juce::XmlElement& section, const juce::String& key, double value);

    /** Writes a double in the shortest text that reads back as the same value
        (measured and adaptive thresholds must survive a restart unchanged). */
    static void setExactDouble (juce::XmlElement& section, const juce::String& key, double value);

    static juce::File defaultFolder();
    static juce::String configFileName();

    static const KeyList soundDefaults;
    static const KeyList displayDefaults;
    static const KeyList audioDefaults;
    static const KeyList tuningDefaults;

private:
    /** Takes over the settings of every earlier settings file in the folder;
        returns those files (removed once the new file is written). */
    juce::Array<juce::File> migrateFilesInFolder();
    void takeOverSettingsFrom (const juce::XmlElement& oldRoot);
    static void copyKnownKeys (const juce::XmlElement& from, juce::XmlElement& to, const KeyList& keys);
    static void fillDefaults (juce::XmlElement& section, const KeyList& keys);

    juce::File configFolder;
    juce::File configFile;
    std::unique_ptr<juce::XmlElement> root;
    juce::XmlElement* soundControl = nullptr;
    juce::XmlElement* displayControl = nullptr;
    juce::XmlElement* audioControl = nullptr;
    juce::XmlElement* tuningSection = nullptr;
    bool folderUsable = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (xmlCorvaneConfig)
};
