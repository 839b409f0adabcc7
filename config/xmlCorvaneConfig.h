#pragma once

#include "SettingKey.h"
#include "SettingsFileWriter.h"
#include "SettingsStore.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <functional>
#include <utility>
#include <vector>

/**
    The settings of the tuner: one XML tree in memory and one file on disk.

    The tree's root "CORVANECONFIG" holds the sections "SOUNDCONTROL",
    "DISPLAYCONTROL", "AUDIOCONTROL" and "TUNING" (a file without the last gets
    it with its defaults: standard tuning at 440 Hz). A section's writer
    changes its values and calls saveSoon(), which hands the whole tree, as
    text, to the file's writer thread (SettingsFileWriter): the message thread
    never waits for the disk, a burst of changes is written once, a failed
    write is tried again, and flush() (at the end, by the destructor too) waits
    until the last text handed over is written.

    At construction the object reads the current version's file and takes over
    the program's own earlier settings files ("config_<version>.Xml" directly in
    its folder, the newest version first, the current file's values winning).
    Only known keys holding values their controls allow are taken; every other
    key gets its default. Nothing else in the folder is read or touched, but
    for the stale temporaries of its own saves. A current file that is damaged,
    or holds a section or value that cannot be taken as written, is kept beside
    the new one (".damaged", a few copies at most) with what could be read from
    it in force, and the user is told once what was reset; then the new file is
    written and the earlier files taken over are removed.

    The values are read and changed through the store (getStore): one writer
    per section, listeners per key. Message thread only.
*/
class xmlCorvaneConfig : private juce::AsyncUpdater
{
public:
    using DefaultValue = SettingKey::Value;
    using KeyList = SettingKeyList;

    /** Told what the user should know about the settings file (a title and a
        message): a damaged file set aside, or settings that cannot be saved. */
    using ProblemHandler = std::function<void (const juce::String& title, const juce::String& message)>;

    /** Reads, migrates and rewrites the settings file in `folder`
        (by default the "corvane" folder of the user application data folder). */
    explicit xmlCorvaneConfig (const juce::File& folder = defaultFolder());
    ~xmlCorvaneConfig() override;

    /** Writes the whole tree to the settings file now and waits for it. Writes
        nothing when the folder could not be created or the file may not be
        replaced (read-only, not a regular file); a failed write leaves the old
        file. False then; the first failure after a success is reported once. */
    bool save();

    /** Hands the whole tree to the writer thread and returns at once (what the
        sections' writers call at every change). False when it is known at once
        that nothing can be written (no folder, a damaged file that could not be
        set aside); a failure of the write itself is reported from the message
        loop, once, as save() reports it. */
    bool saveSoon();

    /** Waits until every text handed over has been tried, at most `timeout`;
        true when the file holds the last one. For the end of the program (the
        destructor flushes too) and for whoever reads the file back. */
    bool flush (std::chrono::milliseconds timeout = std::chrono::seconds (10));

    /** How many writes of the file were attempted since the start (tests count them). */
    int writeAttempts() const { return writer->attempts(); }

    /** Installs who tells the user; what the start found is handed over at once. */
    void setProblemHandler (ProblemHandler handler);

    /** The owner of the current values: typed reads, the sections' writers, listeners. */
    SettingsStore& getStore() { return *store; }

    /** The section with that tag, or nullptr when the settings have no such section. */
    juce::XmlElement* getSection (const juce::String& tag) const;

    juce::XmlElement* getSoundControl() const;
    juce::XmlElement* getDisplayControl() const;
    juce::XmlElement* getAudioControl() const;
    juce::XmlElement* getTuning() const;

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

    /** A section's tag and keys. A new section is one more entry here. */
    struct SectionKeys
    {
        const char* tag;
        const KeyList& keys;
    };
    static const std::vector<SectionKeys> sections; // in file order

private:
    /** An earlier version's file taken over, and what of it could not be taken as written. */
    struct EarlierFile
    {
        juce::File file;
        juce::StringArray resets;
    };

    /** Reads the current file and the earlier versions' files, newest first;
        returns the earlier files taken over (removed once the new file is
        written, or kept as damaged copies when something was reset). */
    std::vector<EarlierFile> readSettingsFiles();
    void readCurrentFile();
    /** Takes what a parsed file allows, noting in `resets` every section and
        value not taken as written; false when not even its outermost tag reads as written. */
    bool takeOverParsedFile (const juce::XmlElement& parsed, const juce::String& text, juce::StringArray& resets);
    void salvageSectionsOf (const juce::String& text);
    void checkTuningSection (juce::StringArray& resets);
    void keepDamagedFile (const juce::String& why);
    void takeOverSettingsFrom (const juce::XmlElement& oldRoot, const juce::StringArray& unreadableSections, juce::StringArray& resets);
    static void copyAllowedKeys (const juce::XmlElement& from, juce::XmlElement& to, const KeyList& keys, juce::StringArray& resets);
    static void fillDefaults (juce::XmlElement& section, const KeyList& keys);

    void report (const juce::String& title, const juce::String& message);
    /** Why nothing can be written at all, known without touching the disk (empty: it may be). */
    juce::String whyNeverWritable() const;
    /** Tells the user of a failure once, until a write succeeds again. Message thread. */
    void noteOutcome (const corvane::SettingsFileWriter::Outcome& outcome);
    /** An attempt of the writer thread ended: its outcome is noted here. */
    void handleAsyncUpdate() override;

    juce::File configFolder;
    juce::File configFile;
    std::unique_ptr<juce::XmlElement> root;
    juce::XmlElement* soundControl = nullptr;
    juce::XmlElement* displayControl = nullptr;
    juce::XmlElement* audioControl = nullptr;
    bool folderUsable = false;
    juce::String notReplaceable; // why the current file must stay as it is (a damaged file no copy could be made of)

    ProblemHandler problemHandler;
    std::vector<std::pair<juce::String, juce::String>> pendingProblems; // until a handler is installed
    bool saveFailureReported = false;
    std::unique_ptr<SettingsStore> store = std::make_unique<SettingsStore> (*this);
    /** Last: ends (writing what is left) before anything it reports to goes. */
    std::unique_ptr<corvane::SettingsFileWriter> writer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (xmlCorvaneConfig)
};
