#include "xmlCorvaneConfig.h"

#include <charconv>

namespace
{
const char* const rootTag = "CORVANECONFIG";

// Writes a value in its key's on-disk form: ints as decimal, doubles in
// XmlElement's double form ("0.0", "-2.0", "0.25"), bools as 1 or 0.
void setTyped (juce::XmlElement& e, const juce::String& key, const xmlCorvaneConfig::DefaultValue& v)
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
} // namespace

const xmlCorvaneConfig::KeyList xmlCorvaneConfig::soundDefaults {
    { "autoGain", true },
    { "recordingGain", 0.0 },
    { "muteStrings", false },
    { "stringGain", 1.0 },
    { "muteInput", true },
    { "inputGain", 0.0 },
    { "muteOutput", false },
    { "outputGain", 1.0 },
};

const xmlCorvaneConfig::KeyList xmlCorvaneConfig::displayDefaults {
    { "globalThresholdForShowing", -2.0 },
    { "E2threshold", 0.0 },
    { "A2threshold", 0.0 },
    { "D3threshold", 0.0 },
    { "G3threshold", 0.0 },
    { "B3threshold", 0.0 },
    { "E4threshold", 0.0 },
    { "noOfFullAudioRecordBuffersInCalcs", 3 },
    { "showIndicators", true },
    { "showSpectrum", false },
    { "showFFT", false },
    { "showThreshold", false },
    { "showFFTMaxIndictr", false },
    { "showFilter", false },
    { "showStringsOffTuneValues", false },
    { "noCalcsInAverage", 5 },
    { "fftOrder", 8 },
    { "lowestFreq", 69 },
    { "highestFreq", 343 },
};

const xmlCorvaneConfig::KeyList xmlCorvaneConfig::audioDefaults {
    { "disableOsAudioPreProcessing", true },
    { "use50HzFilter", false },
    { "use60HzFilter", false },
};

// The tuning's keys; TuningSettings.h reads them, checking every value.
const xmlCorvaneConfig::KeyList xmlCorvaneConfig::tuningDefaults {
    { "tuning", juce::String ("Standard") },
    { "customNotes", juce::String ("E2,A2,D3,G3,B3,E4") },
    { "a4Hz", 440.0 },
    { "capo", 0 },
    { "offTuneUnit", juce::String ("Hz") },
    { "inTuneCents", 2.0 },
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
    return juce::File (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getFullPathName() + "/corvane");
}

juce::String xmlCorvaneConfig::configFileName()
{
    return "config_" + juce::String (JUCE_APPLICATION_VERSION_STRING) + ".Xml";
}

xmlCorvaneConfig::xmlCorvaneConfig (const juce::File& folder)
    : configFolder (folder),
      configFile (folder.getChildFile (configFileName())),
      root (std::make_unique<juce::XmlElement> (rootTag))
{
    auto sound = std::make_unique<juce::XmlElement> ("SOUNDCONTROL");
    auto display = std::make_unique<juce::XmlElement> ("DISPLAYCONTROL");
    auto audio = std::make_unique<juce::XmlElement> ("AUDIOCONTROL");
    auto tuning = std::make_unique<juce::XmlElement> ("TUNING");
    soundControl = sound.get();
    displayControl = display.get();
    audioControl = audio.get();
    tuningSection = tuning.get();

    if (! configFolder.isDirectory() && ! configFolder.createDirectory().wasOk())
    {
        // Nothing can be stored: the tree stays without sections, so nobody reads
        // or writes settings and save() does nothing.
        soundControl = displayControl = audioControl = tuningSection = nullptr;
        return;
    }

    folderUsable = true;
    const auto earlierFiles = migrateFilesInFolder();

    fillDefaults (*soundControl, soundDefaults);
    fillDefaults (*displayControl, displayDefaults);
    fillDefaults (*audioControl, audioDefaults);
    fillDefaults (*tuningSection, tuningDefaults);

    root->addChildElement (sound.release());
    root->addChildElement (display.release());
    root->addChildElement (audio.release());
    root->addChildElement (tuning.release());

    // The new file first (written beside it and moved over it, so a failed write
    // changes nothing); only then may the files it replaces go.
    if (! save())
        return;
    for (auto& file : earlierFiles)
        if (file != configFile)
            file.deleteFile();
}

xmlCorvaneConfig::~xmlCorvaneConfig()
{
    soundControl = displayControl = audioControl = tuningSection = nullptr;
    root.reset();
}

juce::Array<juce::File> xmlCorvaneConfig::migrateFilesInFolder()
{
    juce::Array<juce::File> takenOver;
    const auto files = configFolder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no);

    for (auto& file : files)
    {
        if (file.getFileNameWithoutExtension() == "audioState")
            continue;

        auto oldRoot = juce::XmlDocument::parse (file);
        if (oldRoot == nullptr || ! oldRoot->hasTagName (rootTag))
            continue; // not ours: leave it where it is

        takeOverSettingsFrom (*oldRoot);
        takenOver.add (file);
    }
    return takenOver;
}

void xmlCorvaneConfig::takeOverSettingsFrom (const juce::XmlElement& oldRoot)
{
    for (auto* oldSection : oldRoot.getChildIterator())
    {
        if (oldSection->hasTagName ("SOUNDCONTROL"))
            copyKnownKeys (*oldSection, *soundControl, soundDefaults);
        else if (oldSection->hasTagName ("DISPLAYCONTROL"))
            copyKnownKeys (*oldSection, *displayControl, displayDefaults);
        else if (oldSection->hasTagName ("AUDIOCONTROL"))
            copyKnownKeys (*oldSection, *audioControl, audioDefaults);
        else if (oldSection->hasTagName ("TUNING"))
            copyKnownKeys (*oldSection, *tuningSection, tuningDefaults);
    }
}

void xmlCorvaneConfig::copyKnownKeys (const juce::XmlElement& from, juce::XmlElement& to, const KeyList& keys)
{
    for (auto& [key, defaultValue] : keys)
    {
        if (! from.hasAttribute (key))
            continue;

        if (std::holds_alternative<int> (defaultValue))
            to.setAttribute (key, from.getIntAttribute (key));
        else if (std::holds_alternative<double> (defaultValue))
            setDouble (to, key, from.getDoubleAttribute (key));
        else if (std::holds_alternative<juce::String> (defaultValue))
            to.setAttribute (key, from.getStringAttribute (key));
        else
            to.setAttribute (key, from.getBoolAttribute (key) ? 1 : 0);
    }
}

void xmlCorvaneConfig::fillDefaults (juce::XmlElement& section, const KeyList& keys)
{
    for (auto& [key, defaultValue] : keys)
        if (! section.hasAttribute (key))
            setTyped (section, key, defaultValue);
}

bool xmlCorvaneConfig::save()
{
    return folderUsable && root->writeTo (configFile); // via a temporary file: replace on success
}

juce::XmlElement* xmlCorvaneConfig::getSection (const juce::String& tag) const
{
    if (root == nullptr || ! root->hasTagName (rootTag))
        return nullptr;
    return root->getChildByName (tag);
}
