#include "xmlCorvaneConfig.h"

#include "SettingsKeys.h"
#include "TuningSettings.h"

#include "SettingsFiles.h"
#include "ThresholdSettings.h"
#include "analysis/FrequencyScale.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <tuple>

namespace files = corvane::settingsFiles;
namespace keys = corvane::settingsKeys;

namespace
{
const char* const rootTag = "CORVANECONFIG";
const char* const damagedSuffix = ".damaged";
// config_9.6.2.Xml.damaged, .damaged.2 .. .damaged.5: a few are enough to go back
// to, and a file damaged at every start must never run out of names.
constexpr int damagedCopiesKept = 5;

// Writes a value in its key's on-disk form: ints as decimal, doubles in
// XmlElement's double form ("0.0", "-2.0", "0.25"), bools as 1 or 0.
void setTyped (juce::XmlElement& e, const juce::String& key, const SettingKey::Value& v)
{
    if (auto* i = std::get_if<int> (&v))
        e.setAttribute (key, *i);
    else if (auto* d = std::get_if<double> (&v))
        xmlCorvaneConfig::setDouble (e, key, *d);
    else if (auto* s = std::get_if<juce::String> (&v))
        e.setAttribute (key, *s);
    else
        e.setAttribute (key, std::get<bool> (v) ? 1 : 0);
}

/** The version in a file name "config_<version>.Xml" ("9.5.1"), or an empty
    text for any other name. */
juce::String versionInName (const juce::String& name)
{
    if (! name.startsWith ("config_") || ! name.endsWith (".Xml"))
        return {};
    const auto version = name.substring (7, name.length() - 4);
    const auto parts = juce::StringArray::fromTokens (version, ".", {});
    for (auto& part : parts)
        if (part.isEmpty() || ! part.containsOnly ("0123456789"))
            return {};
    return version;
}

/** Compares two versions part by part as whole numbers of any length. */
int compareVersions (const juce::String& a, const juce::String& b)
{
    const auto partsA = juce::StringArray::fromTokens (a, ".", {});
    const auto partsB = juce::StringArray::fromTokens (b, ".", {});
    for (int i = 0; i < juce::jmax (partsA.size(), partsB.size()); ++i)
    {
        const auto x = partsA[i].trimCharactersAtStart ("0");
        const auto y = partsB[i].trimCharactersAtStart ("0");
        if (x.length() != y.length())
            return x.length() < y.length() ? -1 : 1;
        if (const int order = x.compare (y); order != 0)
            return order < 0 ? -1 : 1;
    }
    return 0;
}

/** Sets `file` aside as a damaged copy beside it: under the first free name of
    "<name>.damaged", ".damaged.2" .. up to damagedCopiesKept, or else in place of
    the copy set aside longest ago (copies are stamped when set aside, so the
    newest is never the one replaced). Names taken by anything but a regular file
    (a link, a folder) are not ours and left alone. Returns the copy, or no file
    when none could be made. */
juce::File keepDamagedCopy (const juce::File& file)
{
    // Stamps in nanoseconds (the framework's file times are whole seconds here,
    // and two damaged starts may come within one).
    const auto modifiedNs = [] (const struct stat& info) { return (int64_t) info.st_mtim.tv_sec * 1'000'000'000 + info.st_mtim.tv_nsec; };
    juce::File chosen, oldest;
    int64_t oldestNs = 0, newestNs = 0;
    for (int n = 1; n <= damagedCopiesKept; ++n)
    {
        const auto copy = file.getSiblingFile (file.getFileName() + damagedSuffix + (n > 1 ? "." + juce::String (n) : juce::String()));
        struct stat info
        {};
        if (lstat (copy.getFullPathName().toRawUTF8(), &info) != 0)
        {
            if (chosen == juce::File())
                chosen = copy;
            continue;
        }
        if (! S_ISREG (info.st_mode))
            continue;
        newestNs = std::max (newestNs, modifiedNs (info));
        if (oldest == juce::File() || modifiedNs (info) < oldestNs)
            std::tie (oldest, oldestNs) = std::pair (copy, modifiedNs (info));
    }
    if (chosen == juce::File())
        chosen = oldest;
    // rename(): the copy replaced (if any) goes in the same step, never before.
    if (chosen == juce::File() || std::rename (file.getFullPathName().toRawUTF8(), chosen.getFullPathName().toRawUTF8()) != 0)
        return {};
    timespec now {};
    clock_gettime (CLOCK_REALTIME, &now);
    const int64_t stampNs = std::max ((int64_t) now.tv_sec * 1'000'000'000 + now.tv_nsec, newestNs + 1);
    const timespec times[2] = { { 0, UTIME_OMIT }, { (time_t) (stampNs / 1'000'000'000), (long) (stampNs % 1'000'000'000) } };
    utimensat (AT_FDCWD, chosen.getFullPathName().toRawUTF8(), times, AT_SYMLINK_NOFOLLOW);
    return chosen;
}

/** "a4Hz=\"441.5 Hz\" in TUNING" */
juce::String describeValue (const juce::XmlElement& section, const juce::String& key)
{
    return key + "=\"" + section.getStringAttribute (key) + "\" in " + section.getTagName();
}

// Ranges: those of the controls that set the keys (Sound Control and Display
// Control tabs). A key written by the program only takes what the program writes.
constexpr double maxRecordingGain = 500.0;
constexpr int maxCalcsInAverage = 40;
constexpr int minFftOrderListed = 5, maxFftOrderListed = 12; // 32 samples .. 4.6 s at 882 Hz
constexpr int maxAdaptiveWindowFrames = 2000;                // the longest list (882 Hz, 32-sample frames) ends at 1816
constexpr double anyThreshold = std::numeric_limits<double>::max();
} // namespace

const xmlCorvaneConfig::KeyList xmlCorvaneConfig::soundDefaults {
    { keys::sound::autoGain, true },     { keys::sound::recordingGain, 0.0, 0.0, maxRecordingGain },
    { keys::sound::muteStrings, false }, { keys::sound::stringGain, 1.0, 0.0, 1.0 },
    { keys::sound::muteInput, true },    { keys::sound::inputGain, 0.0, 0.0, 1.0 },
    { keys::sound::muteOutput, false },  { keys::sound::outputGain, 1.0, 0.0, 1.0 },
};

const xmlCorvaneConfig::KeyList xmlCorvaneConfig::displayDefaults {
    { corvane::thresholdSettings::globalKey, -2.0, 0.0, corvane::thresholdSettings::maxTypedThreshold,
      corvane::thresholdSettings::isSourceCode },
    { "E2threshold", 0.0, 0.0, anyThreshold },
    { "A2threshold", 0.0, 0.0, anyThreshold },
    { "D3threshold", 0.0, 0.0, anyThreshold },
    { "G3threshold", 0.0, 0.0, anyThreshold },
    { "B3threshold", 0.0, 0.0, anyThreshold },
    { "E4threshold", 0.0, 0.0, anyThreshold },
    { keys::display::adaptiveWindowFrames, 3, 1, maxAdaptiveWindowFrames },
    { keys::display::showIndicators, true },
    { keys::display::showSpectrum, false },
    { keys::display::showFft, false },
    { keys::display::showThreshold, false },
    { keys::display::showFftMaxIndicator, false },
    { keys::display::showFilter, false },
    { keys::display::showOffTuneValues, false },
    { keys::display::calcsInAverage, 5, 1, maxCalcsInAverage },
    { keys::display::fftOrder, 8, minFftOrderListed, maxFftOrderListed },
    { keys::display::lowestFreq, corvane::ShownRange::defaultLowestHz, corvane::ShownRange::lowestHzFloor,
      corvane::ShownRange::defaultLowestHz },
    { keys::display::highestFreq, corvane::ShownRange::defaultHighestHz, corvane::ShownRange::defaultHighestHz,
      corvane::ShownRange::highestHzCeiling },
};

const xmlCorvaneConfig::KeyList xmlCorvaneConfig::audioDefaults {
    { keys::audio::disablePreprocessing, true },
    { keys::audio::use50HzFilter, false },
    { keys::audio::use60HzFilter, false },
};

// The tuning's keys: TuningSettings reads them and checks how they fit together
// (a custom tuning's notes, a capo the tuning allows).
const xmlCorvaneConfig::KeyList xmlCorvaneConfig::tuningDefaults {
    { keys::tuning::tuning, juce::String ("Standard") },
    { keys::tuning::customNotes, juce::String ("E2,A2,D3,G3,B3,E4") },
    { keys::tuning::a4Hz, 440.0, corvane::lowestA4Hz, corvane::highestA4Hz },
    { keys::tuning::capo, 0, 0, corvane::highestCapo },
    { keys::tuning::offTuneUnit, juce::String ("Hz") },
    { keys::tuning::inTuneCents, 2.0, corvane::TuningSettings::lowestInTuneCents, corvane::TuningSettings::highestInTuneCents },
};

const std::vector<xmlCorvaneConfig::SectionKeys> xmlCorvaneConfig::sections {
    { keys::section::sound, soundDefaults },
    { keys::section::display, displayDefaults },
    { keys::section::audio, audioDefaults },
    { keys::section::tuning, tuningDefaults },
};

void xmlCorvaneConfig::setDouble (juce::XmlElement& section, const juce::String& key, double value)
{
    // The framework's form ("0.25", "-2.0") keeps only 15 or 16 significant
    // digits; a value it would change (a measured threshold) is written exactly.
    section.setAttribute (key, value);
    if (section.getDoubleAttribute (key) != value)
        setExactDouble (section, key, value);
}

void xmlCorvaneConfig::setExactDouble (juce::XmlElement& section, const juce::String& key, double value)
{
    char text[32];
    const auto result = std::to_chars (text, text + sizeof (text), value);
    section.setAttribute (key, juce::String (text, (size_t) (result.ptr - text)));
}

juce::File xmlCorvaneConfig::defaultFolder()
{
    // The XDG rule: $XDG_CONFIG_HOME when it names an absolute path, else
    // ~/.config. (The framework's folder reads only ~/.config/user-dirs.dirs,
    // never the variable, so a demo or a user who moved their settings
    // elsewhere would have the real ones overwritten.)
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    const auto base = juce::File::isAbsolutePath (xdg)
        ? xdg
        : juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getFullPathName();
    return juce::File (base + "/corvane");
}

juce::String xmlCorvaneConfig::configFileName()
{
    return "config_" + juce::String (JUCE_APPLICATION_VERSION_STRING) + ".Xml";
}

xmlCorvaneConfig::xmlCorvaneConfig (const juce::File& folder)
    : configFolder (folder),
      configFile (folder.getChildFile (configFileName())),
      root (std::make_unique<juce::XmlElement> (rootTag)),
      // Its thread only posts that an attempt ended (triggerAsyncUpdate is safe from any thread).
      writer (std::make_unique<corvane::SettingsFileWriter> (configFile, [this] { triggerAsyncUpdate(); }))
{
    for (auto& section : sections)
        root->createNewChildElement (section.tag);
    soundControl = root->getChildByName (keys::section::sound);
    displayControl = root->getChildByName (keys::section::display);
    audioControl = root->getChildByName (keys::section::audio);

    // Without a folder the defaults are in force for this run; save() says once
    // that nothing can be stored.
    folderUsable = configFolder.isDirectory() || configFolder.createDirectory().wasOk();
    if (folderUsable)
        files::removeStaleTemporaries (configFile);
    const auto earlierFiles = folderUsable ? readSettingsFiles() : std::vector<EarlierFile>();

    for (auto& section : sections)
        fillDefaults (*root->getChildByName (section.tag), section.keys);

    // The new file first (written beside it and moved over it, so a failed write
    // changes nothing); only then may the files it replaces go.
    if (! save())
        return;
    for (auto& earlier : earlierFiles)
    {
        if (earlier.resets.isEmpty())
        {
            earlier.file.deleteFile();
            continue;
        }
        // What could not be taken from it stays readable in a copy (left in place
        // when none can be made: it is read again at the next start).
        const auto kept = keepDamagedCopy (earlier.file);
        report ("Settings reset to their defaults",
                "Some settings in\n" + earlier.file.getFullPathName() +
                    "\ncould not be read as written: " + earlier.resets.joinIntoString ("; ") + ".\n\n" +
                    (kept != juce::File() ? "The file was kept as \"" + kept.getFileName() + "\"."
                                          : juce::String ("The file was left as it is.")));
    }
}

xmlCorvaneConfig::~xmlCorvaneConfig()
{
    writer.reset(); // writes what is still waiting, then its thread ends
    cancelPendingUpdate();
    soundControl = displayControl = audioControl = nullptr;
    root.reset();
}

std::vector<xmlCorvaneConfig::EarlierFile> xmlCorvaneConfig::readSettingsFiles()
{
    readCurrentFile();

    // Earlier versions' files directly in the folder, newest first: a value is
    // taken from the newest file that holds an allowed one. Files of later
    // versions belong to a later program and are left alone, like every file of
    // any other name.
    const juce::String currentVersion (JUCE_APPLICATION_VERSION_STRING);
    juce::Array<juce::File> earlier;
    for (const auto& entry : juce::RangedDirectoryIterator (configFolder, false, "config_*.Xml", juce::File::findFilesAndDirectories))
    {
        const auto version = versionInName (entry.getFile().getFileName());
        if (version.isNotEmpty() && compareVersions (version, currentVersion) < 0)
            earlier.add (entry.getFile());
    }
    std::sort (earlier.begin(), earlier.end(), [] (const juce::File& a, const juce::File& b) {
        return compareVersions (versionInName (a.getFileName()), versionInName (b.getFileName())) > 0;
    });

    std::vector<EarlierFile> takenOver;
    for (auto& file : earlier)
    {
        const auto read = files::readXmlFile (file);
        if (read.status != files::ReadStatus::parsed || ! read.root->hasTagName (rootTag))
            continue; // not readable as ours: left where it is
        juce::StringArray resets;
        if (! takeOverParsedFile (*read.root, read.text, resets))
            continue;
        takenOver.push_back ({ file, resets });
    }
    return takenOver;
}

bool xmlCorvaneConfig::takeOverParsedFile (const juce::XmlElement& parsed, const juce::String& text, juce::StringArray& resets)
{
    // A start tag the parser stopped reading early: for the outermost element
    // nothing inside it was read, for a section its later values were lost, and
    // what came before the fault may not mean what was written. Such a section
    // is not taken at all.
    juce::StringArray unreadableSections;
    for (const auto& tag : files::malformedTags (text))
    {
        if (tag.depth == 0)
            return false;
        unreadableSections.addIfNotAlreadyThere (tag.element);
        resets.add ("the section " + tag.element + " (unreadable at \"" + tag.at + "\") was reset to its defaults");
    }
    takeOverSettingsFrom (parsed, unreadableSections, resets);
    return true;
}

void xmlCorvaneConfig::readCurrentFile()
{
    auto read = files::readXmlFile (configFile);
    switch (read.status)
    {
        case files::ReadStatus::parsed:
        {
            juce::StringArray resets;
            if (! read.root->hasTagName (rootTag))
            {
                keepDamagedFile ("it holds something else");
                return;
            }
            if (! takeOverParsedFile (*read.root, read.text, resets))
            {
                salvageSectionsOf (read.text);
                keepDamagedFile ("its first tag is not well-formed");
                return;
            }
            checkTuningSection (resets);
            if (! resets.isEmpty())
                keepDamagedFile (resets.joinIntoString ("; "));
            return;
        }
        case files::ReadStatus::damaged:
            salvageSectionsOf (read.text);
            keepDamagedFile ("it is incomplete or not well-formed");
            return;
        case files::ReadStatus::tooLarge:
            keepDamagedFile ("it is larger than " + juce::File::descriptionOfSizeInBytes (files::maxFileBytes));
            return;
        case files::ReadStatus::unreadable: // not read; save() refuses to replace it and says why
        case files::ReadStatus::absent: return;
    }
}

void xmlCorvaneConfig::salvageSectionsOf (const juce::String& text)
{
    // What is still whole (the sections before a cut, for example) is kept.
    juce::XmlElement salvaged (rootTag);
    for (auto& section : files::completeChildrenOf (text, rootTag))
        salvaged.addChildElement (section.release());
    juce::StringArray resets; // the file is reported as damaged as a whole
    takeOverSettingsFrom (salvaged, {}, resets);
}

void xmlCorvaneConfig::checkTuningSection (juce::StringArray& resets)
{
    // The tuning's keys are read together (a capo the tuning allows, a reference
    // pitch on its 0.1 Hz steps, a known tuning name): a value the tuning cannot
    // take as stored is reset here, where the file's other resets are told.
    auto& section = *root->getChildByName (keys::section::tuning);
    juce::XmlElement checked (section);
    fillDefaults (checked, tuningDefaults);
    corvane::TuningSettings::read (checked);
    for (auto& key : tuningDefaults)
    {
        if (! section.hasAttribute (key.name) || section.getStringAttribute (key.name) == checked.getStringAttribute (key.name))
            continue;
        resets.add (describeValue (section, key.name) + " was reset to its default");
        section.setAttribute (key.name, checked.getStringAttribute (key.name));
    }
}

void xmlCorvaneConfig::keepDamagedFile (const juce::String& why)
{
    // A read-only file is the user's to deal with: save() leaves it and says so.
    if (files::whyNotReplaceable (configFile).isNotEmpty())
        return;

    const auto kept = keepDamagedCopy (configFile);
    if (kept == juce::File())
    {
        // Never replaced without a copy: save() leaves it and says why.
        notReplaceable = "it could not be read as written (" + why + ") and no copy of it could be kept beside it";
        return;
    }
    report ("Settings file damaged",
            "The settings file\n" + configFile.getFullPathName() + "\ncould not be read as written: " + why + ".\n\nIt was kept as \"" +
                kept.getFileName() + "\".\nThe settings that could be read from it are in force, the others are back at their defaults.");
}

void xmlCorvaneConfig::takeOverSettingsFrom (const juce::XmlElement& oldRoot, const juce::StringArray& unreadableSections,
                                             juce::StringArray& resets)
{
    for (auto* oldSection : oldRoot.getChildIterator())
        for (auto& section : sections)
            if (oldSection->hasTagName (section.tag) && ! unreadableSections.contains (section.tag))
                copyAllowedKeys (*oldSection, *root->getChildByName (section.tag), section.keys, resets);
}

void xmlCorvaneConfig::copyAllowedKeys (const juce::XmlElement& from, juce::XmlElement& to, const KeyList& keys, juce::StringArray& resets)
{
    // Files are read newest first: a key already set keeps its value. A value
    // the key does not allow is passed over, as if the file lacked the key, and noted.
    for (auto& key : keys)
    {
        if (! from.hasAttribute (key.name) || to.hasAttribute (key.name))
            continue;
        if (const auto value = key.read (from.getStringAttribute (key.name)))
            setTyped (to, key.name, *value);
        else
            resets.add (describeValue (from, key.name) + " was reset to its default");
    }
}

void xmlCorvaneConfig::fillDefaults (juce::XmlElement& section, const KeyList& keys)
{
    // In list order, so a new file has its attributes in that order.
    juce::XmlElement ordered (section.getTagName());
    for (auto& key : keys)
    {
        if (section.hasAttribute (key.name))
            ordered.setAttribute (key.name, section.getStringAttribute (key.name));
        else
            setTyped (ordered, key.name, key.defaultValue);
    }
    section.removeAllAttributes();
    for (int i = 0; i < ordered.getNumAttributes(); ++i)
        section.setAttribute (ordered.getAttributeName (i), ordered.getAttributeValue (i));
}

juce::String xmlCorvaneConfig::whyNeverWritable() const
{
    if (! folderUsable)
        return "the folder " + configFolder.getFullPathName() + " cannot be created";
    return notReplaceable;
}

bool xmlCorvaneConfig::saveSoon()
{
    if (const auto why = whyNeverWritable(); why.isNotEmpty())
    {
        noteOutcome ({ false, why });
        return false;
    }
    // The tree is the message thread's: the writer gets a copy as text (a few
    // kilobytes, serialised in microseconds), in the framework's default form.
    writer->write (root->toString());
    return true;
}

bool xmlCorvaneConfig::save()
{
    if (! saveSoon())
        return false;
    return flush();
}

bool xmlCorvaneConfig::flush (std::chrono::milliseconds timeout)
{
    const auto outcome = writer->flush (timeout);
    if (! outcome.has_value())
        return false; // still writing (a disk that hangs): the writer's own report follows
    noteOutcome (*outcome);
    return outcome->written;
}

void xmlCorvaneConfig::handleAsyncUpdate()
{
    noteOutcome (writer->lastOutcome());
}

void xmlCorvaneConfig::noteOutcome (const corvane::SettingsFileWriter::Outcome& outcome)
{
    if (outcome.written)
    {
        saveFailureReported = false;
        return;
    }
    if (std::exchange (saveFailureReported, true))
        return;
    report ("Settings cannot be saved",
            "Corvane cannot save its settings to\n" + configFile.getFullPathName() + "\nbecause " + outcome.why +
                ".\n\nChanges made now are in force until the program ends.");
}

void xmlCorvaneConfig::setProblemHandler (ProblemHandler handler)
{
    problemHandler = std::move (handler);
    if (problemHandler)
        for (auto& [title, message] : std::exchange (pendingProblems, {}))
            problemHandler (title, message);
}

void xmlCorvaneConfig::report (const juce::String& title, const juce::String& message)
{
    if (problemHandler)
        problemHandler (title, message);
    else
        pendingProblems.emplace_back (title, message);
}

juce::XmlElement* xmlCorvaneConfig::getSection (const juce::String& tag) const
{
    if (root == nullptr || ! root->hasTagName (rootTag))
        return nullptr;
    return root->getChildByName (tag);
}

juce::XmlElement* xmlCorvaneConfig::getSoundControl() const
{
    return getSection (keys::section::sound);
}

juce::XmlElement* xmlCorvaneConfig::getDisplayControl() const
{
    return getSection (keys::section::display);
}

juce::XmlElement* xmlCorvaneConfig::getAudioControl() const
{
    return getSection (keys::section::audio);
}

juce::XmlElement* xmlCorvaneConfig::getTuning() const
{
    return getSection (keys::section::tuning);
}
