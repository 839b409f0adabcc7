// The settings file: first start, migration of earlier versions' files, files
// that are not ours, value forms and ranges, hostile and damaged files, and a
// file or folder that cannot be written.

#include "config/SettingsFiles.h"
#include "config/TuningSettings.h"
#include "config/xmlCorvaneConfig.h"
#include "TestFolders.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>

using corvane::test::TempFolder;

namespace
{
/** The notices a settings object gave, in order. */
struct Notices
{
    // The handler holds a pointer to this object, so the object has to stay where it is while the
    // config can still report. Tests may create it after the config and still see the problems
    // found at the start, because those are handed over on installation.
    explicit Notices (xmlCorvaneConfig& config)
    {
        config.setProblemHandler ([this] (const juce::String& title, const juce::String& message) {
            titles.add (title);
            messages.add (message);
        });
    }
    // Entries with the same index belong to one notice. The size of titles therefore shows how
    // often the user was told.
    juce::StringArray titles, messages;
};

// The sections go in unescaped between the header and the root element. That lets a test pass
// broken markup, such as an unquoted value; a caller that wants a valid file has to pass valid
// XML.
juce::String settingsFileWith (const juce::String& sections)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CORVANECONFIG>\n" + sections + "\n</CORVANECONFIG>\n";
}

// Builds well-formed XML, so depth is the one unusual thing about it: a depth of 2 gives
// "<a><a></a></a>".
juce::String nested (int depth)
{
    juce::String text;
    // Each level adds 7 bytes, 3 for the opening tag and 4 for the closing one. Reserving 8 per
    // level, 240000 bytes for a depth of 30000, spares the appends below from growing the string
    // again and again.
    text.preallocateBytes ((size_t) depth * 8);
    for (int i = 0; i < depth; ++i)
        text << "<a>";
    for (int i = 0; i < depth; ++i)
        text << "</a>";
    return text;
}

// Tests write files with "\n" line ends (the framework's default is "\r\n"),
// so what they wrote can be compared with what they read.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    // A missing file leaves the block empty, so comparing the result with known, non-empty bytes
    // also shows that the file is still there.
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

bool isRegularFile (const juce::File& file) // not a link, FIFO or folder (the framework counts FIFOs as files)
{
    struct stat info
    {};
    // The mode may be looked at once lstat has succeeded, which the order around && ensures. A
    // path with nothing at it gives false.
    return lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

int modeOf (const juce::File& file)
{
    struct stat info
    {};
    lstat (file.getFullPathName().toRawUTF8(), &info);
    // The mask drops the file type and keeps the permissions with the set-id and sticky bits, so a
    // regular file of mode 0100444 gives 0444. With info zeroed beforehand, a missing path gives
    // 0.
    return (int) (info.st_mode & 07777);
}

/** What kind of thing stands at a path, without following a link (S_IFREG,
    S_IFIFO, S_IFSOCK, S_IFLNK ...), or 0 for nothing. */
mode_t kindOf (const juce::File& file)
{
    struct stat info
    {};
    // Masking with S_IFMT takes the permissions away, so a FIFO made with mode 0600 compares equal
    // to plain S_IFIFO.
    return lstat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

/**
    Things that are not regular files, made in a test's own folder to stand in
    for a device: a file a broken guard wrote through a link to one of them
    replaces the stand-in, never a real device or system file (the tests run as
    root in CI). Each keeps its kind as long as nothing was written through it.
*/
juce::File makeFifo (const juce::File& at)
{
    // EXPECT and not ASSERT: googletest's fatal assertions need a function that returns void, and
    // this one hands the path back so that it can be used inside an expression.
    EXPECT_EQ (mkfifo (at.getFullPathName().toRawUTF8(), 0600), 0) << at.getFullPathName();
    return at;
}

// Binding a Unix domain socket creates its file. Nobody listens on it afterwards; the tests need
// just the kind of the file.
juce::File makeSocket (const juce::File& at)
{
    const int fd = socket (AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const auto path = at.getFullPathName();
    // sun_path is a small fixed array. The strict comparison leaves room for the terminating zero,
    // so a temporary folder with a very long path fails here and not through a shortened name.
    EXPECT_LT ((size_t) path.getNumBytesAsUTF8(), sizeof (address.sun_path)) << path;
    // Copies at most one byte less than the array holds; as address was zeroed, the last byte
    // stays zero and ends the path.
    std::strncpy (address.sun_path, path.toRawUTF8(), sizeof (address.sun_path) - 1);
    EXPECT_EQ (bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)), 0) << path;
    close (fd); // the socket file stays
    return at;
}

// The link's own path comes first here, the reverse of symlink's arguments. The target need not
// exist, which the case of a link to nothing relies on.
void linkTo (const juce::File& at, const juce::File& target)
{
    ASSERT_EQ (symlink (target.getFullPathName().toRawUTF8(), at.getFullPathName().toRawUTF8()), 0);
}
} // namespace

// The settings folder does not exist yet, so the constructor has to create it, fill in every
// default and write the file without a call to save().
TEST (Settings, FirstStartWritesEveryDefaultInOrder)
{
    TempFolder home;
    const auto folder = home / "corvane";
    xmlCorvaneConfig config (folder);

    const auto file = folder.getChildFile ("config_9.6.2.Xml");
    ASSERT_TRUE (file.existsAsFile());

    juce::MemoryBlock written, expected;
    file.loadFileAsData (written);
    corvane::test::fixture ("config_first_start.Xml").loadFileAsData (expected);
    // The text comparison comes first because it prints both sides on a mismatch. The byte
    // comparison after it catches what decoding to text could hide.
    EXPECT_EQ (written.toString(), expected.toString());
    EXPECT_TRUE (written == expected);

    ASSERT_NE (config.getDisplayControl(), nullptr);
    EXPECT_EQ (config.getDisplayControl()->getDoubleAttribute ("globalThresholdForShowing"), -2.0);
}

// One older file holds good, unusable and unknown keys together, so a single start shows the three
// outcomes: a good value is taken over, an unusable one becomes the default, and an unknown key is
// dropped. Then the older file goes, while files under other names keep their place.
TEST (Settings, MigratesAnOlderVersionsFileAndLeavesForeignFilesAlone)
{
    TempFolder home;
    const auto folder = home / "corvane";
    folder.createDirectory();

    folder.getChildFile ("config_9.5.1.Xml")
        .replaceWithText ("<?xml version=\"1.0\"?>\n<CORVANECONFIG>\n"
                          "  <SOUNDCONTROL muteInput=\"true\" inputGain=\"0.75\" legacyKey=\"5\"/>\n"
                          "  <DISPLAYCONTROL showFFT=\"1\" noCalcsInAverage=\"7 frames\" fftOrder=\"abc\"\n"
                          "                  globalThresholdForShowing=\"0.25\" showThreshold=\"yes\" someOldKey=\"x\"/>\n"
                          "  <AUDIOCONTROL use60HzFilter=\"T\"/>\n"
                          "</CORVANECONFIG>\n");
    const auto stray = folder.getChildFile ("notes.txt");
    stray.replaceWithText ("not XML at all <<<");
    const auto otherXml = folder.getChildFile ("other.xml");
    otherXml.replaceWithText ("<SOMETHINGELSE a=\"1\"/>");
    // Ends in ".Xml" like the settings and lies in the same folder, yet has another name and root.
    // Its text must survive the migration unchanged.
    const auto audioState = folder.getChildFile ("audioState.Xml");
    audioState.replaceWithText ("<DEVICESETUP deviceType=\"JACK\"/>");

    xmlCorvaneConfig config (folder);

    EXPECT_FALSE (folder.getChildFile ("config_9.5.1.Xml").exists());
    EXPECT_TRUE (stray.existsAsFile());
    EXPECT_TRUE (otherXml.existsAsFile());
    EXPECT_EQ (audioState.loadFileAsString(), "<DEVICESETUP deviceType=\"JACK\"/>");

    auto written = juce::XmlDocument::parse (folder.getChildFile ("config_9.6.2.Xml"));
    ASSERT_NE (written, nullptr);
    auto* sound = written->getChildByName ("SOUNDCONTROL");
    auto* display = written->getChildByName ("DISPLAYCONTROL");
    auto* audio = written->getChildByName ("AUDIOCONTROL");
    // The pointers are dereferenced from here on, so a missing section has to end the test at
    // once.
    ASSERT_TRUE (sound && display && audio);

    EXPECT_EQ (sound->getStringAttribute ("muteInput"), "1"); // "true" read as a bool
    EXPECT_EQ (sound->getStringAttribute ("inputGain"), "0.75");
    EXPECT_FALSE (sound->hasAttribute ("legacyKey"));
    EXPECT_EQ (sound->getStringAttribute ("outputGain"), "1.0"); // default for a missing key
    EXPECT_EQ (display->getStringAttribute ("showFFT"), "1");
    EXPECT_EQ (display->getStringAttribute ("noCalcsInAverage"), "5"); // "7 frames" is not wholly a number: the default
    EXPECT_EQ (display->getStringAttribute ("fftOrder"), "8");         // no digits: the default
    EXPECT_EQ (display->getStringAttribute ("globalThresholdForShowing"), "0.25");
    EXPECT_EQ (display->getStringAttribute ("showThreshold"), "1");
    EXPECT_FALSE (display->hasAttribute ("someOldKey"));
    EXPECT_EQ (display->getStringAttribute ("highestFreq"), "343");
    EXPECT_EQ (audio->getStringAttribute ("use60HzFilter"), "1");
    // Equal counts, together with the dropped someOldKey, show that every key the old file lacked
    // was added and that nothing foreign came along.
    EXPECT_EQ (display->getNumAttributes(), (int) xmlCorvaneConfig::displayDefaults.size());

    // A restart keeps what is there, including the fractional threshold.
    xmlCorvaneConfig again (folder);
    // 0.25 would turn into 0 if any step of the second start handled the threshold as a whole
    // number.
    EXPECT_EQ (again.getDisplayControl()->getDoubleAttribute ("globalThresholdForShowing"), 0.25);
    EXPECT_EQ (again.getSoundControl()->getStringAttribute ("muteInput"), "1");
}

// Guards the order of a migration: the new file has to be written successfully before the old one
// is removed. The other order would lose the user's settings whenever the write fails.
TEST (Settings, AFailedWriteKeepsTheEarlierFiles)
{
    TempFolder home;
    const auto folder = home / "corvane";
    folder.createDirectory();
    const auto older = folder.getChildFile ("config_9.5.1.Xml");
    older.replaceWithText ("<?xml version=\"1.0\"?>\n<CORVANECONFIG><DISPLAYCONTROL fftOrder=\"10\"/></CORVANECONFIG>\n");
    // Something that is not a file stands where the new file goes: writing it fails.
    const auto blocked = folder.getChildFile ("config_9.6.2.Xml");
    ASSERT_TRUE (blocked.createDirectory().wasOk());
    ASSERT_TRUE (blocked.getChildFile ("keep.txt").replaceWithText ("a folder that is not empty cannot be replaced"));

    {
        // The inner scope destroys this object before the older file is checked, so anything done
        // at its end is covered as well.
        xmlCorvaneConfig config (folder);
        EXPECT_EQ (config.getDisplayControl()->getIntAttribute ("fftOrder"), 10); // in force all the same
        EXPECT_FALSE (config.save());
    }
    EXPECT_TRUE (older.existsAsFile()) << "the only stored settings were removed";

    // Once the place is free, the next start writes the new file and only then removes the old one.
    ASSERT_TRUE (blocked.deleteRecursively());
    // Nothing was stored by the blocked run, so the value 10 checked below can come from nowhere
    // but the older file that was kept.
    xmlCorvaneConfig config (folder);
    EXPECT_TRUE (blocked.existsAsFile());
    EXPECT_FALSE (older.exists());
    EXPECT_EQ (config.getDisplayControl()->getIntAttribute ("fftOrder"), 10);
}

// The inner scope ends before the second object is made, so the values compared afterwards have
// been through the file and are not left over in memory.
TEST (Settings, SavesChangesAndRoundTripsDoubles)
{
    TempFolder home;
    const auto folder = home / "corvane";
    {
        xmlCorvaneConfig config (folder);
        // This number needs 17 significant digits to come back as the same double; with fewer, the
        // exact comparison below would fail.
        xmlCorvaneConfig::setExactDouble (*config.getDisplayControl(), "E2threshold", 1234.5678901234567);
        // A small value written with a fixed number of decimals could shrink to 0, so this one
        // checks the other end of the scale.
        xmlCorvaneConfig::setExactDouble (*config.getDisplayControl(), "A2threshold", 3.0e-7);
        config.getDisplayControl()->setAttribute ("B3threshold", 0.1);
        config.save();
    }
    xmlCorvaneConfig config (folder);
    EXPECT_EQ (config.getDisplayControl()->getDoubleAttribute ("E2threshold"), 1234.5678901234567);
    EXPECT_EQ (config.getDisplayControl()->getDoubleAttribute ("A2threshold"), 3.0e-7);
    EXPECT_EQ (config.getDisplayControl()->getStringAttribute ("B3threshold"), "0.1"); // the framework's double form
}

// A plain file stands where the parent folder would be. Creating a folder beneath it fails for
// root too, so the test does not depend on permissions or on who runs it.
TEST (Settings, AFolderThatCannotBeCreatedRunsOnDefaultsAndSaysSoOnce)
{
    TempFolder home;
    const auto blocker = home / "file-not-folder";
    blocker.replaceWithText ("x");
    const auto folder = blocker.getChildFile ("corvane");

    xmlCorvaneConfig config (folder);
    Notices notices (config); // told what the start found when it is installed
    ASSERT_NE (config.getSoundControl(), nullptr);
    EXPECT_EQ (config.getSoundControl()->getStringAttribute ("outputGain"), "1.0"); // the tones are not silenced
    config.getSoundControl()->setAttribute ("muteInput", 0);
    // The start has already failed to write, and two saves fail after it. Three failures still
    // have to add up to one notice, or the user would get a message with each change.
    EXPECT_FALSE (config.save());
    EXPECT_FALSE (config.save());
    EXPECT_FALSE (folder.exists());
    // The obstacle belongs to someone else: it must be neither removed nor overwritten to make
    // room for the folder.
    EXPECT_EQ (blocker.loadFileAsString(), "x");
    ASSERT_EQ (notices.titles, juce::StringArray ("Settings cannot be saved"));
    EXPECT_TRUE (notices.messages[0].contains ("cannot be created")) << notices.messages[0];
}

// Each row puts one value into an otherwise empty settings file and gives the text expected after
// loading. The check is made twice, on the section in memory and on the file the start writes
// back.
TEST (Settings, ValuesOutsideWhatTheirControlsAllowFallBackToTheirDefaults)
{
    struct Case
    {
        const char* section;
        const char* key;
        // The raw text in the file, put between the quotes as it stands.
        const char* stored;
        // The text after loading, in the program's own form: "-3" comes back as "-3.0", ".5" as
        // "0.5" and "yes" as "1".
        const char* written;
    };
    // Many rows sit on either side of a limit: 40 frames stay and 41 fall back, a recordingGain of
    // 500 stays and 500.01 falls back. 4294967301 is 2^32 + 5, which a reader cutting it to 32
    // bits would take for 5. globalThresholdForShowing has a gap in its range, since -3 and 0.25
    // are taken but -0.5 is not.
    const Case cases[] = {
        { "DISPLAYCONTROL", "noCalcsInAverage", "2147483647", "5" },
        { "DISPLAYCONTROL", "noCalcsInAverage", "99999999999999999999", "5" },
        { "DISPLAYCONTROL", "noCalcsInAverage", "0", "5" },
        { "DISPLAYCONTROL", "noCalcsInAverage", "41", "5" },
        { "DISPLAYCONTROL", "noCalcsInAverage", "40", "40" },
        { "DISPLAYCONTROL", "noCalcsInAverage", " 7 frames", "5" }, // a value is read whole, or not at all
        { "DISPLAYCONTROL", "noCalcsInAverage", " 7 ", "7" },
        { "DISPLAYCONTROL", "noCalcsInAverage", "7.5", "5" },
        { "DISPLAYCONTROL", "fftOrder", "0x0a", "8" },
        { "DISPLAYCONTROL", "fftOrder", "26", "8" },
        { "DISPLAYCONTROL", "fftOrder", "4294967301", "8" },
        { "DISPLAYCONTROL", "fftOrder", "12", "12" },
        { "DISPLAYCONTROL", "noOfFullAudioRecordBuffersInCalcs", "-3", "3" },
        { "DISPLAYCONTROL", "noOfFullAudioRecordBuffersInCalcs", "1816", "1816" },
        { "DISPLAYCONTROL", "lowestFreq", "70", "69" },
        { "DISPLAYCONTROL", "highestFreq", "100000", "343" },
        { "DISPLAYCONTROL", "globalThresholdForShowing", "-3", "-3.0" },
        { "DISPLAYCONTROL", "globalThresholdForShowing", "-4", "-2.0" },
        { "DISPLAYCONTROL", "globalThresholdForShowing", "-0.5", "-2.0" },
        { "DISPLAYCONTROL", "globalThresholdForShowing", "0.25", "0.25" },
        { "DISPLAYCONTROL", "globalThresholdForShowing", "1e7", "-2.0" },
        { "DISPLAYCONTROL", "globalThresholdForShowing", "nan", "-2.0" },
        { "DISPLAYCONTROL", "E2threshold", "-1", "0.0" },
        { "DISPLAYCONTROL", "E2threshold", "inf", "0.0" },
        { "DISPLAYCONTROL", "E2threshold", "1e309", "0.0" },
        { "DISPLAYCONTROL", "E2threshold", "1234.5678901234567", "1234.5678901234567" },
        { "DISPLAYCONTROL", "showFFT", "yes", "1" },
        { "DISPLAYCONTROL", "showIndicators", "nan", "1" }, // no bool: the default
        { "DISPLAYCONTROL", "showIndicators", " 0", "0" },  // blanks around a bool
        { "DISPLAYCONTROL", "showFFT", "T", "1" },
        { "SOUNDCONTROL", "outputGain", "nan", "1.0" },
        { "SOUNDCONTROL", "outputGain", "-nan", "1.0" },
        { "SOUNDCONTROL", "stringGain", "1.5", "1.0" },
        { "SOUNDCONTROL", "stringGain", "-0.1", "1.0" },
        { "SOUNDCONTROL", "stringGain", "abc", "1.0" },
        { "SOUNDCONTROL", "inputGain", "NaN", "0.0" },
        { "SOUNDCONTROL", "inputGain", ".5", "0.5" },
        { "SOUNDCONTROL", "recordingGain", "500", "500.0" },
        { "SOUNDCONTROL", "recordingGain", "500.01", "0.0" },
        { "SOUNDCONTROL", "recordingGain", "-inf", "0.0" },
        { "SOUNDCONTROL", "outputGain", "0.5 loud", "1.0" },
        { "SOUNDCONTROL", "outputGain", "0.5.1", "1.0" },
        { "SOUNDCONTROL", "outputGain", "0.5e", "1.0" },
        { "TUNING", "capo", "1.5", "0" },
        { "TUNING", "capo", "1 fret", "0" },
        { "TUNING", "capo", "1", "1" },
        { "TUNING", "capo", "2", "0" }, // in range, but standard tuning with E4 on top reads one fret at most
        { "TUNING", "a4Hz", "441.5 Hz", "440.0" },
        { "TUNING", "a4Hz", "441.5", "441.5" },
        { "TUNING", "inTuneCents", "3 c", "2.0" },
        { "TUNING", "inTuneCents", "3", "3.0" },
    };

    for (auto& c : cases)
    {
        // A new folder for each row keeps the file written for one value from being read as the
        // next one's settings.
        TempFolder home;
        const auto folder = home / "corvane";
        folder.createDirectory();
        const auto file = folder.getChildFile ("config_9.6.2.Xml");
        file.replaceWithText (settingsFileWith (juce::String ("<") + c.section + " " + c.key + "=\"" + c.stored + "\"/>"), false, false,
                              "\n");

        xmlCorvaneConfig config (folder);
        const auto where = juce::String (c.key) + "=\"" + c.stored + "\"";
        // The next line dereferences the section, so a misspelt name in the table must stop here.
        ASSERT_NE (config.getSection (c.section), nullptr);
        EXPECT_EQ (config.getSection (c.section)->getStringAttribute (c.key), c.written) << where;

        // Written back: the file holds the value in force.
        auto written = juce::XmlDocument::parse (file);
        ASSERT_NE (written, nullptr) << where;
        // A default set in memory alone would leave the bad text on disk, to be met again at every
        // start.
        EXPECT_EQ (written->getChildByName (c.section)->getStringAttribute (c.key), c.written) << where;
    }
}

// Values are merged key by key, not file by file. The current file comes first; a key it lacks is
// taken from the newest earlier file with a usable value, and then from the next older one. The
// values differ between the files so that each result tells where it came from.
TEST (Settings, TakesOverOnlyItsOwnEarlierFilesNewestFirstAndTheCurrentOneWins)
{
    TempFolder home;
    const auto folder = home / "corvane";
    folder.createDirectory();
    const auto current = folder.getChildFile ("config_9.6.2.Xml");
    // Sets a single key. Its 7 has to win over the 12 and the 30 of the earlier files, while all
    // other keys are left for those to supply.
    current.replaceWithText (settingsFileWith ("<DISPLAYCONTROL noCalcsInAverage=\"7\"/>"), false, false, "\n");
    const auto newerEarlier = folder.getChildFile ("config_9.6.0.Xml");
    newerEarlier.replaceWithText (settingsFileWith ("<DISPLAYCONTROL noCalcsInAverage=\"12\" fftOrder=\"10\" showFFT=\"1\"/>"), false,
                                  false, "\n");
    const auto olderEarlier = folder.getChildFile ("config_9.5.10.Xml");
    // The values 9 and 30 must lose to newer files. showSpectrum and outputGain stand in no newer
    // file, so they have to be taken from here.
    olderEarlier.replaceWithText (settingsFileWith ("<DISPLAYCONTROL fftOrder=\"9\" noCalcsInAverage=\"30\" showSpectrum=\"1\"/>\n"
                                                    "<SOUNDCONTROL outputGain=\"0.5\"/>"),
                                  false, false, "\n");
    // One earlier file holds a value its control does not allow: the next older one's counts.
    const auto oldest = folder.getChildFile ("config_9.5.9.Xml");
    oldest.replaceWithText (settingsFileWith ("<SOUNDCONTROL stringGain=\"0.25\"/>"), false, false, "\n");
    // Writes the same file again with one addition, a stringGain that is no number. The search for
    // that key must then go on to older files and not stop here with the default.
    newerEarlier.replaceWithText (settingsFileWith ("<DISPLAYCONTROL noCalcsInAverage=\"12\" fftOrder=\"10\" showFFT=\"1\"/>"
                                                    "<SOUNDCONTROL stringGain=\"nan\"/>"),
                                  false, false, "\n");

    // Not ours to read or remove: backups, subfolders, later versions, other names.
    const auto backupText = settingsFileWith ("<DISPLAYCONTROL noCalcsInAverage=\"11\" fftOrder=\"5\" showThreshold=\"1\"/>");
    juce::Array<juce::File> notOurs;
    // Each name misses the pattern of an own earlier file in some way: another prefix, a
    // subfolder, a later version, a further suffix, different upper and lower case, or a version
    // that is not made of numbers.
    for (auto name : { "zz-my-backup.Xml", "backup/x.Xml", "backup/config_9.5.0.Xml", "config_10.0.0.Xml", "config_9.6.1.Xml.bak",
                       "config_9.6.1.xml", "Config_9.5.0.Xml", "config_9.x.Xml", "config_.Xml", "config_9.6.2.Xml.damaged" })
    {
        const auto file = folder.getChildFile (name);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (backupText, false, false, "\n");
        notOurs.add (file);
    }
    // All of these files were given the same text, so the bytes of the first serve as the
    // reference for the whole list.
    const auto backupBytes = bytesOf (notOurs[0]);

    xmlCorvaneConfig config (folder);
    auto* display = config.getDisplayControl();
    auto* sound = config.getSoundControl();
    // 7 comes from the current file, 10 and the first 1 from 9.6.0, the second 1 and the 0.5 from
    // 9.5.10, and 0.25 from 9.5.9. showThreshold stays at 0 although the foreign files say 1,
    // which shows that none of them was read.
    EXPECT_EQ (display->getStringAttribute ("noCalcsInAverage"), "7");
    EXPECT_EQ (display->getStringAttribute ("fftOrder"), "10");
    EXPECT_EQ (display->getStringAttribute ("showFFT"), "1");
    EXPECT_EQ (display->getStringAttribute ("showSpectrum"), "1");
    EXPECT_EQ (display->getStringAttribute ("showThreshold"), "0");
    EXPECT_EQ (sound->getStringAttribute ("outputGain"), "0.5");
    EXPECT_EQ (sound->getStringAttribute ("stringGain"), "0.25");

    // All three earlier files go, including the one with the unusable stringGain, since what could
    // be used from them now stands in the current file.
    EXPECT_FALSE (newerEarlier.exists());
    EXPECT_FALSE (olderEarlier.exists());
    EXPECT_FALSE (oldest.exists());
    for (auto& file : notOurs)
        EXPECT_TRUE (bytesOf (file) == backupBytes) << file.getFullPathName();
    auto written = juce::XmlDocument::parse (current);
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->getChildByName ("DISPLAYCONTROL")->getStringAttribute ("noCalcsInAverage"), "7");
}

// Each case places one hostile thing, starts the settings on it, saves once more and then compares
// the folder with what was recorded before the start. A test that does not finish is a failure
// too: opening a FIFO to read blocks while nobody writes to it.
TEST (Settings, HostileFilesAreNotReadAndNeitherHangNorCrashTheStart)
{
    struct Case
    {
        const char* what;
        // Receives the settings folder, which exists by then, and puts the hostile thing into it.
        std::function<void (const juce::File& folder)> place;
        // Its name in the settings folder, by which the checks find it again after the start.
        const char* placedName;
        bool keptAsDamaged; // the current file was moved to config_9.6.2.Xml.damaged
        bool cannotBeSaved; // nothing may replace what stands at the current file's name
    };
    const auto current = [] (const juce::File& folder) { return folder.getChildFile ("config_9.6.2.Xml"); };
    const auto earlier = [] (const juce::File& folder) { return folder.getChildFile ("config_9.5.0.Xml"); };
    // Drops the path makeFifo returns, so that this helper has the same form as the linking ones
    // below.
    const auto fifo = [] (const juce::File& at) { makeFifo (at); };
    // Link targets stand beside the settings folder, inside the test's own folder.
    const auto standIn = [] (const juce::File& folder, const char* name) { return folder.getSiblingFile (name); };
    const auto linkToFifo = [&] (const juce::File& at) { linkTo (at, makeFifo (standIn (at.getParentDirectory(), "fifo"))); };
    const auto linkToSocket = [&] (const juce::File& at) { linkTo (at, makeSocket (standIn (at.getParentDirectory(), "socket"))); };
    const auto linkToFolder = [&] (const juce::File& at) {
        const auto folder = standIn (at.getParentDirectory(), "folder");
        folder.createDirectory();
        linkTo (at, folder);
    };
    // A parser that calls itself for each level would need 30000 nested calls here. The outputGain
    // after the nesting is valid and differs from the default 1.0, so it would show up below if
    // the file had been read after all.
    const auto deep = settingsFileWith (nested (30000) + "<SOUNDCONTROL outputGain=\"0.5\"/>");

    const Case cases[] = {
        { "a current file nested 30000 deep", [&] (auto& f) { current (f).replaceWithText (deep, false, false, "\n"); }, "config_9.6.2.Xml",
          true, false },
        { "an earlier file nested 30000 deep", [&] (auto& f) { earlier (f).replaceWithText (deep, false, false, "\n"); },
          "config_9.5.0.Xml", false, false },
        { "a stray file nested 30000 deep", [&] (auto& f) { f.getChildFile ("deep.Xml").replaceWithText (deep, false, false, "\n"); },
          "deep.Xml", false, false },
        { "a current file declaring entities",
          [&] (auto& f) {
              // Entity b stands for six times ten letters, just 60 characters. The growth is
              // harmless at this size; the test is about such a file being set aside whole.
              current (f).replaceWithText (
                  "<?xml version=\"1.0\"?>\n<!DOCTYPE CORVANECONFIG [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>\n"
                  "<CORVANECONFIG><SOUNDCONTROL outputGain=\"&b;\"/></CORVANECONFIG>",
                  false, false, "\n");
          },
          "config_9.6.2.Xml", true, false },
        { "a current file of 2 MiB",
          [&] (auto& f) {
              // Nothing but blanks between valid tags, so the size alone is what can make this
              // file unacceptable.
              current (f).replaceWithText (settingsFileWith (juce::String::repeatedString (" ", 2 * 1024 * 1024)), false, false, "\n");
          },
          "config_9.6.2.Xml", true, false },
        { "an earlier file linked to a FIFO", [&] (auto& f) { linkToFifo (earlier (f)); }, "config_9.5.0.Xml", false, false },
        { "the current file linked to a FIFO", [&] (auto& f) { linkToFifo (current (f)); }, "config_9.6.2.Xml", false, true },
        { "the current file linked to a socket", [&] (auto& f) { linkToSocket (current (f)); }, "config_9.6.2.Xml", false, true },
        { "the current file linked to a folder", [&] (auto& f) { linkToFolder (current (f)); }, "config_9.6.2.Xml", false, true },
        { "the current file linked to nothing", [&] (auto& f) { linkTo (current (f), f.getChildFile ("nowhere")); }, "config_9.6.2.Xml",
          false, true },
        { "an earlier file that is a FIFO", [&] (auto& f) { fifo (earlier (f)); }, "config_9.5.0.Xml", false, false },
        { "the current file that is a FIFO", [&] (auto& f) { fifo (current (f)); }, "config_9.6.2.Xml", false, true },
        { "the current file that is a socket", [&] (auto& f) { makeSocket (current (f)); }, "config_9.6.2.Xml", false, true },
        { "an earlier file that is a folder", [&] (auto& f) { earlier (f).createDirectory(); }, "config_9.5.0.Xml", false, false },
    };

    for (auto& c : cases)
    {
        TempFolder home;
        const auto folder = home / "corvane";
        folder.createDirectory();
        c.place (folder);
        const auto placed = folder.getChildFile (c.placedName);
        // The contents are read for regular files alone. Reading a FIFO here would block the test
        // itself before the settings had even started.
        const bool isRegular = isRegularFile (placed);
        const auto placedBytes = isRegular ? bytesOf (placed) : juce::MemoryBlock();
        std::map<juce::String, mode_t> kinds; // of everything the case made, the stand-ins beside the folder too
        // The search starts at the test's own folder and not at the settings folder, so link
        // targets placed beside it are recorded too. It has to run before the start, which may
        // change what is there.
        for (const auto& entry : home.folder.findChildFiles (juce::File::findFilesAndDirectories, true))
            kinds[entry.getFullPathName()] = kindOf (entry);

        xmlCorvaneConfig config (folder);
        Notices notices (config);
        // The start has already tried to write. This second attempt must not get through to a link
        // or a FIFO either.
        config.save();

        const auto kept = folder.getChildFile ("config_9.6.2.Xml.damaged");
        EXPECT_EQ (kept.existsAsFile(), c.keptAsDamaged) << c.what;
        if (c.keptAsDamaged)
        {
            // The damaged file was moved as it was, so the user can still recover values by hand.
            EXPECT_TRUE (bytesOf (kept) == placedBytes) << c.what;
            EXPECT_EQ (notices.titles, juce::StringArray ("Settings file damaged")) << c.what;
            EXPECT_TRUE (notices.messages[0].contains ("\"config_9.6.2.Xml.damaged\"")) << c.what;
        }
        else
        {
            // exists() follows a link and is false for one that leads nowhere. The second test
            // keeps such a link from counting as removed.
            EXPECT_TRUE (placed.exists() || placed.isSymbolicLink()) << c.what << ": removed";
            if (isRegular)
            {
                EXPECT_TRUE (bytesOf (placed) == placedBytes) << c.what << ": changed";
            }
        }
        EXPECT_EQ (notices.titles.contains ("Settings cannot be saved"), c.cannotBeSaved) << c.what;
        if (! c.cannotBeSaved)
        {
            // A hostile earlier or stray file must not stand in the way of writing the current
            // one.
            EXPECT_TRUE (config.getConfigFile().existsAsFile()) << c.what;
        }

        // Nothing of the hostile file was taken: the defaults are in force.
        EXPECT_EQ (config.getSoundControl()->getStringAttribute ("outputGain"), "1.0") << c.what;

        // Nothing was written through a link: every stand-in is still what it was.
        for (const auto& [path, kind] : kinds)
        {
            // Regular files and folders are left out, because a damaged current file is properly
            // replaced by a new one. For links, FIFOs and sockets the kind has to be the same as
            // before.
            if (kind != S_IFREG && kind != S_IFDIR)
            {
                EXPECT_EQ (kindOf (juce::File (path)), kind) << c.what << ": " << path << " was replaced";
            }
        }
    }
}

// Guards against refusing too much. A search of the raw text for a document type would stumble
// over "<!DOCTYPE" inside a comment or "<!x" inside character data, and would set a good file
// aside as damaged.
TEST (Settings, CommentsAndCharacterDataInAHandEditedFileAreReadNotTakenForADocumentType)
{
    struct Case
    {
        const char* what;
        const char* text;
    };
    const Case cases[] = {
        { "a comment before the settings", "<!-- edited by hand -->\n<CORVANECONFIG><SOUNDCONTROL outputGain=\"0.5\"/></CORVANECONFIG>" },
        { "a comment among the sections",
          "<CORVANECONFIG><!-- quieter --><SOUNDCONTROL outputGain=\"0.5\"/><!-- <!DOCTYPE x> --></CORVANECONFIG>" },
        { "character data in the root", "<CORVANECONFIG><![CDATA[ <!x ]]><SOUNDCONTROL outputGain=\"0.5\"/></CORVANECONFIG>" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempFolder home;
        const auto folder = home / "corvane";
        folder.createDirectory();
        folder.getChildFile ("config_9.6.2.Xml").replaceWithText (c.text, false, false, "\n");

        xmlCorvaneConfig config (folder);
        Notices notices (config);
        // 0.5 is not the default, so finding it proves that the section was really read.
        EXPECT_EQ (config.getSoundControl()->getStringAttribute ("outputGain"), "0.5");
        EXPECT_TRUE (notices.titles.isEmpty()) << notices.titles.joinIntoString (", ");
        EXPECT_FALSE (folder.getChildFile ("config_9.6.2.Xml.damaged").exists());
    }
}

// Goes through three kinds of damage in one folder, so that the names of the kept copies have to
// advance: a file cut in the middle, one with nothing readable in it and an empty one.
TEST (Settings, ADamagedFileIsKeptBesideTheNewOneWithItsIntactSectionsInForce)
{
    TempFolder home;
    const auto folder = home / "corvane";
    folder.createDirectory();
    const auto file = folder.getChildFile ("config_9.6.2.Xml");
    const auto whole = settingsFileWith ("  <SOUNDCONTROL autoGain=\"1\" outputGain=\"0.3\" muteInput=\"0\"/>\n"
                                         "  <DISPLAYCONTROL showFFT=\"1\" noCalcsInAverage=\"9\"/>\n"
                                         "  <AUDIOCONTROL use50HzFilter=\"1\"/>");
    // Cut inside DISPLAYCONTROL, as a write interrupted by a power cut leaves it.
    const auto truncated = whole.upToFirstOccurrenceOf ("noCalcsInAverage", false, false);
    file.replaceWithText (truncated, false, false, "\n");

    {
        xmlCorvaneConfig config (folder);
        Notices notices (config);
        // Both values come from the one complete section. 0.3 differs from the default of 1.0, so
        // it was recovered and not filled in.
        EXPECT_EQ (config.getSoundControl()->getStringAttribute ("outputGain"), "0.3");
        EXPECT_EQ (config.getSoundControl()->getStringAttribute ("muteInput"), "0");
        EXPECT_EQ (config.getDisplayControl()->getStringAttribute ("showFFT"), "0"); // the cut section is lost
        // This section lay wholly behind the cut, so it starts from its defaults.
        EXPECT_EQ (config.getAudioControl()->getStringAttribute ("use50HzFilter"), "0");
        ASSERT_EQ (notices.titles, juce::StringArray ("Settings file damaged"));
        EXPECT_TRUE (notices.messages[0].contains ("config_9.6.2.Xml.damaged"));
        config.save();
        EXPECT_EQ (notices.titles.size(), 1); // said once
    }
    const auto firstCopy = folder.getChildFile ("config_9.6.2.Xml.damaged");
    // Compared with the cut text and not with the whole one: the copy must hold what was found,
    // before any repair.
    EXPECT_EQ (firstCopy.loadFileAsString(), truncated);
    auto rewritten = juce::XmlDocument::parse (file);
    // The start has replaced the damaged file with a parsable one, which spares the next start
    // from finding the same damage again.
    ASSERT_NE (rewritten, nullptr);
    EXPECT_EQ (rewritten->getChildByName ("SOUNDCONTROL")->getStringAttribute ("outputGain"), "0.3");

    // Damaged again later: the first copy stays as it is, the second gets the next free name.
    const juce::String garbage ("\x01\x02 garbage, not XML <<<");
    file.replaceWithText (garbage, false, false, "\n");
    {
        xmlCorvaneConfig config (folder);
        Notices notices (config);
        // No section can be recovered from this text, so the 0.3 of the earlier run is gone and
        // the default applies.
        EXPECT_EQ (config.getSoundControl()->getStringAttribute ("outputGain"), "1.0");
        ASSERT_EQ (notices.titles.size(), 1);
        EXPECT_TRUE (notices.messages[0].contains ("\"config_9.6.2.Xml.damaged.2\"")) << notices.messages[0];
    }
    EXPECT_EQ (firstCopy.loadFileAsString(), truncated);
    EXPECT_EQ (folder.getChildFile ("config_9.6.2.Xml.damaged.2").loadFileAsString(), garbage);
    EXPECT_NE (juce::XmlDocument::parse (file), nullptr);

    // An empty file is damaged too (cut before anything was written).
    file.replaceWithText (juce::String(), false, false, "\n");
    // The plain name and ".2" are taken by now, so this copy has to get ".3".
    xmlCorvaneConfig config (folder);
    EXPECT_TRUE (folder.getChildFile ("config_9.6.2.Xml.damaged.3").existsAsFile());
}

// A save ends in a rename, and that needs write permission on the folder, not on the file it
// replaces. Root is held back by neither. The refusal therefore has to come from a look at the
// file's own mode, and a successful save is what allows the notice to be given again.
TEST (Settings, AReadOnlyFileIsNeverReplacedAndTheUserIsToldOnce)
{
    TempFolder home;
    const auto folder = home / "corvane";
    folder.createDirectory();
    const auto file = folder.getChildFile ("config_9.6.2.Xml");
    // One good value and one out of range. The second would normally make the start write the
    // default back, which it must not do here.
    const auto text = settingsFileWith ("<DISPLAYCONTROL showFFT=\"1\" noCalcsInAverage=\"2147483647\"/>");
    file.replaceWithText (text, false, false, "\n");
    ASSERT_TRUE (file.setReadOnly (true));
    const int mode = modeOf (file);

    {
        xmlCorvaneConfig config (folder);
        Notices notices (config);
        EXPECT_EQ (config.getDisplayControl()->getStringAttribute ("showFFT"), "1"); // read all the same
        EXPECT_EQ (config.getDisplayControl()->getStringAttribute ("noCalcsInAverage"), "5");
        // Five changes and five refused saves, on top of the refused write at the start, must
        // still give a single notice.
        for (int change = 0; change < 5; ++change)
        {
            config.getDisplayControl()->setAttribute ("noCalcsInAverage", 10 + change);
            EXPECT_FALSE (config.save());
        }
        ASSERT_EQ (notices.titles, juce::StringArray ("Settings cannot be saved"));
        EXPECT_TRUE (notices.messages[0].contains ("read-only")) << notices.messages[0];
        EXPECT_EQ (file.loadFileAsString(), text);
        // The mode is checked as well as the text, since making the file writable for a moment and
        // not restoring it would leave the text alone.
        EXPECT_EQ (modeOf (file), mode);

        // Made writable again: saved; read-only once more: said again, once.
        ASSERT_TRUE (file.setReadOnly (false));
        EXPECT_TRUE (config.save());
        // The last change of the loop was 10 + 4. It stayed in memory through the refused saves
        // and is written by the first one that can succeed.
        EXPECT_TRUE (file.loadFileAsString().contains ("noCalcsInAverage=\"14\""));
        ASSERT_TRUE (file.setReadOnly (true));
        EXPECT_FALSE (config.save());
        EXPECT_FALSE (config.save());
        // One notice from before the successful save and one for the two failures after it.
        EXPECT_EQ (notices.titles.size(), 2);
    }

    // A damaged read-only file is not moved either.
    file.setReadOnly (false);
    // The root is never closed, so the file counts as damaged, but its one section is complete and
    // can be recovered. It has to be writable for a moment for the test to put this text in.
    file.replaceWithText ("<CORVANECONFIG><SOUNDCONTROL outputGain=\"0.5\"/>", false, false, "\n");
    file.setReadOnly (true);
    xmlCorvaneConfig config (folder);
    Notices notices (config);
    EXPECT_EQ (config.getSoundControl()->getStringAttribute ("outputGain"), "0.5");
    EXPECT_EQ (file.loadFileAsString(), "<CORVANECONFIG><SOUNDCONTROL outputGain=\"0.5\"/>");
    EXPECT_FALSE (folder.getChildFile ("config_9.6.2.Xml.damaged").exists());
    // The one notice is about saving. With no copy made, a notice about a damaged file naming one
    // would be untrue.
    EXPECT_EQ (notices.titles, juce::StringArray ("Settings cannot be saved"));
}

// Checks the file functions directly, without a settings object. One path is used in turn for
// nothing, a FIFO, links and a regular file, so it has to be cleared between the steps.
TEST (Settings, TheDeviceStateFileIsReadOnlyWhenItIsARegularFileOfBoundedSize)
{
    namespace files = corvane::settingsFiles;
    TempFolder home;
    const auto state = home / "audioState.Xml";
    // Absent is told apart from unreadable: the first is normal before anything has been stored,
    // the second means that something in the way must be left alone.
    EXPECT_EQ (files::readXmlFile (state).status, files::ReadStatus::absent);

    makeFifo (state);
    // Has to return at once. A plain open for reading would wait here for a writer that does not
    // come.
    EXPECT_EQ (files::readXmlFile (state).status, files::ReadStatus::unreadable);
    juce::XmlElement setup ("DEVICESETUP");
    EXPECT_FALSE (files::writeXmlFile (setup, state));
    EXPECT_EQ (kindOf (state), (mode_t) S_IFIFO) << "the FIFO stays what it is";
    // Frees the name, as symlink fails where something already stands.
    state.deleteFile();

    // Linked to things that are not regular files (stand-ins for devices, in the test's folder).
    const std::pair<juce::File, mode_t> targets[] = { { makeFifo (home / "fifo"), S_IFIFO }, { makeSocket (home / "socket"), S_IFSOCK } };
    for (const auto& [target, kind] : targets)
    {
        SCOPED_TRACE (target.getFileName());
        linkTo (state, target);
        EXPECT_EQ (files::readXmlFile (state).status, files::ReadStatus::unreadable);
        EXPECT_FALSE (files::writeXmlFile (setup, state));
        EXPECT_EQ (kindOf (target), kind) << "nothing written through the link";
        // Takes away the link and not its target, so the next round can link the same name to
        // something else.
        state.deleteFile();
    }

    state.replaceWithText ("<DEVICESETUP deviceType=\"JACK\"/>", false, false, "\n");
    ASSERT_TRUE (state.setReadOnly (true));
    // Being read-only bars writing alone; the stored device type can still be read.
    EXPECT_EQ (files::readXmlFile (state).root->getStringAttribute ("deviceType"), "JACK");
    EXPECT_FALSE (files::writeXmlFile (setup, state)); // a device set-up the user pinned
    EXPECT_EQ (state.loadFileAsString(), "<DEVICESETUP deviceType=\"JACK\"/>");
    ASSERT_TRUE (state.setReadOnly (false));
    EXPECT_TRUE (files::writeXmlFile (setup, state));

    // Through a link to a regular file, the file it links to is written.
    const auto target = home / "kept-elsewhere.Xml";
    // Starts without a deviceType, so the "ALSA" found at the end can come from the write through
    // the link and from nothing else.
    target.replaceWithText ("<DEVICESETUP/>", false, false, "\n");
    state.deleteFile();
    ASSERT_EQ (symlink (target.getFullPathName().toRawUTF8(), state.getFullPathName().toRawUTF8()), 0);
    setup.setAttribute ("deviceType", "ALSA");
    EXPECT_TRUE (files::writeXmlFile (setup, state));
    // Renaming a new file onto the link's own path would put a regular file in its place. The link
    // is still there, so the write went to the file behind it.
    EXPECT_TRUE (state.isSymbolicLink());
    EXPECT_EQ (files::readXmlFile (target).root->getStringAttribute ("deviceType"), "ALSA");
}

// Four settings objects follow one another on one folder, each in its own scope or after the last,
// so that values pass from one to the next through the file alone.
TEST (TuningSettingsFile, StartsInStandardTuningAndRoundTripsEveryKey)
{
    TempFolder home;
    const auto folder = home / "corvane";
    {
        xmlCorvaneConfig config (folder);
        const auto first = corvane::TuningSettings::read (*config.getTuning());
        EXPECT_EQ (first.tuning, corvane::Tuning {});
        EXPECT_EQ (first.unit, corvane::OffTuneUnit::hz);
        EXPECT_EQ (first.inTuneCents, 2.0);

        // Every field is given a value other than its default. A key that was not written, or was
        // read under another name, would come back as the default and fail below.
        corvane::TuningSettings s;
        s.tuning = *corvane::Tuning::preset ("DADGAD");
        s.tuning.a4Hz = 442.5;
        s.tuning.capo = 2;
        s.unit = corvane::OffTuneUnit::cents;
        s.inTuneCents = 3.5;
        s.write (*config.getTuning());
        config.save();
    }
    {
        xmlCorvaneConfig config (folder);
        const auto back = corvane::TuningSettings::read (*config.getTuning());
        EXPECT_EQ (back.tuning.name, "DADGAD");
        EXPECT_EQ (back.tuning.a4Hz, 442.5);
        EXPECT_EQ (back.tuning.capo, 2);
        EXPECT_EQ (back.unit, corvane::OffTuneUnit::cents);
        EXPECT_EQ (back.inTuneCents, 3.5);

        // The third unit is checked on the section in memory only, since the way through the file
        // is already covered by the others.
        auto strobe = back;
        strobe.unit = corvane::OffTuneUnit::strobe;
        strobe.write (*config.getTuning());
        EXPECT_EQ (corvane::TuningSettings::read (*config.getTuning()).unit, corvane::OffTuneUnit::strobe);

        auto custom = corvane::TuningSettings {};
        // A custom tuning needs two keys to come back: the name that marks it as custom, and the
        // notes themselves.
        custom.tuning = *corvane::Tuning::custom ("Eb2,A2,D3,G3,B3,Eb4");
        custom.write (*config.getTuning());
        config.save();
    }
    xmlCorvaneConfig config (folder);
    const auto back = corvane::TuningSettings::read (*config.getTuning());
    EXPECT_EQ (back.tuning.name, corvane::Tuning::customName);
    // The notes are given with commas and shown with blanks, so this also checks that the stored
    // list was taken apart and put together again.
    EXPECT_EQ (back.tuning.labelLine(), "Eb2 A2 D3 G3 B3 Eb4");
}

// The fallback goes in steps and gives up as little as it can. The capo is dropped first; if the
// open notes cannot be read even then, standard tuning takes their place. The reference pitch is
// kept in both cases.
TEST (TuningSettingsFile, AStoredTuningTheTunerCannotReadFallsBackAtItsOwnReferencePitch)
{
    struct Case
    {
        const char* what;
        const char* notes;
        const char* capo;
        // The notes expected after reading, in the form labelLine() gives them.
        const char* labels; // read back
        int capoBack;
    };
    // Both rows would put A4 on the top string, 415 Hz at this reference: D4 raised by seven frets
    // in the first, the open note in the second. The first becomes readable without its capo; the
    // second has no capo to drop and needs other notes.
    const Case cases[] = {
        { "a capo too high for it: without the capo", "D2,A2,D3,G3,B3,D4", "7", "D2 A2 D3 G3 B3 D4", 0 },
        { "a note out of range: standard tuning", "E2,A2,D3,G3,B3,A4", "0", "E2 A2 D3 G3 B3 E4", 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempFolder home;
        const auto folder = home / "corvane";
        folder.createDirectory();
        folder.getChildFile ("config_9.6.2.Xml")
            .replaceWithText (settingsFileWith (juce::String ("<TUNING tuning=\"Custom\" customNotes=\"") + c.notes +
                                                "\" a4Hz=\"415.0\" capo=\"" + c.capo + "\"/>"),
                              false, false, "\n");
        xmlCorvaneConfig config (folder);
        const auto s = corvane::TuningSettings::read (*config.getTuning());
        EXPECT_EQ (s.tuning.labelLine(), c.labels);
        EXPECT_EQ (s.tuning.capo, c.capoBack);
        EXPECT_EQ (s.tuning.a4Hz, 415.0) << "the reference pitch stays";
        // The fallback corrects the section in place, so the stored key has to be checked too and
        // not just the value that was returned.
        EXPECT_EQ (config.getTuning()->getStringAttribute ("a4Hz"), "415.0");
    }
}

// Each row spoils one of six keys and leaves the other five at good values. The spoilt one must go
// back to its default without taking its neighbours along.
TEST (TuningSettingsFile, ABadValueFallsBackToItsDefaultAndLeavesTheRestAsItWas)
{
    struct Case
    {
        const char* key;
        const char* stored;
        // What the key holds in the section afterwards, in stored form: "440.0", not "440".
        const char* readBack;
    };
    const Case cases[] = {
        { "tuning", "Drop Q", "Standard" },
        { "tuning", "", "Standard" },
        { "a4Hz", "abc", "440.0" },
        { "a4Hz", "399.9", "440.0" },
        { "a4Hz", "", "440.0" },
        { "a4Hz", "440.05", "440.0" },
        { "capo", "8", "0" },
        { "capo", "-1", "0" },
        { "capo", "1.5", "0" },
        { "capo", "1 fret", "0" },
        { "capo", "1.0", "0" },
        { "capo", "3", "0" }, // drop D at 415 Hz with E4 on top reads two frets at most
        { "a4Hz", "441.5 Hz", "440.0" },
        { "a4Hz", "4-4", "440.0" },
        { "offTuneUnit", "furlongs", "Hz" },
        { "inTuneCents", "0", "2.0" },
        { "inTuneCents", "lots", "2.0" },
        { "inTuneCents", "3 c", "2.0" },
        { "customNotes", "E2,A2", "E2,A2,D3,G3,B3,E4" },
    };
    // None of these is a default, so a neighbour reset by mistake is noticed. The capo is just 1
    // because it has to stay playable in every row, also when the tuning falls back to "Standard"
    // or the reference pitch to 440.
    const std::pair<const char*, const char*> stored[] = { { "tuning", "Drop D" },     { "customNotes", "D2,A2,D3,G3,B3,D4" },
                                                           { "a4Hz", "415.0" },        { "capo", "1" },
                                                           { "offTuneUnit", "cents" }, { "inTuneCents", "4.0" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.key) + "=\"" + c.stored + "\"");
        TempFolder home;
        const auto folder = home / "corvane";
        folder.createDirectory();
        // Stored in the file, as a hand edit leaves it: the settings file's own
        // reading and the tuning's both see it.
        juce::XmlElement tuningSection ("TUNING");
        // Takes the row's text for the key under test and the good value for the rest. Building
        // the section as an element leaves the quoting to the framework, so nothing but the value
        // itself is wrong.
        for (auto [key, value] : stored)
            tuningSection.setAttribute (key, juce::String (key) == c.key ? c.stored : value);
        folder.getChildFile ("config_9.6.2.Xml")
            .replaceWithText (juce::String ("<?xml version=\"1.0\"?>\n<CORVANECONFIG>\n  <DISPLAYCONTROL fftOrder=\"10\"/>\n  ") +
                              tuningSection.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) +
                              "\n</CORVANECONFIG>\n");
        xmlCorvaneConfig config (folder);
        auto* tuning = config.getTuning();
        ASSERT_NE (tuning, nullptr);
        // The result is dropped on purpose: what counts is that reading corrects the section,
        // which the lines below look at.
        corvane::TuningSettings::read (*tuning);

        EXPECT_EQ (tuning->getStringAttribute (c.key), c.readBack);
        for (auto [key, value] : stored)
        {
            if (juce::String (key) == c.key)
                continue;
            EXPECT_EQ (tuning->getStringAttribute (key), value) << key;
        }
        // A bad tuning value must not cost the user settings in another section.
        EXPECT_EQ (config.getDisplayControl()->getIntAttribute ("fftOrder"), 10);
    }
}

TEST (Settings, TheFolderFollowsXdgConfigHomeWhenItIsAnAbsolutePath)
{
    // The demo and users who keep their settings elsewhere set XDG_CONFIG_HOME;
    // a relative or empty value is not a place and is passed over.
    struct Case
    {
        const char* value; // nullptr: unset
        juce::String expected;
    };
    // Asked from the framework, so the expected paths hold for any user the tests run as.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName();
    const Case cases[] = {
        { nullptr, home + "/.config/corvane" },
        { "/tmp/elsewhere", "/tmp/elsewhere/corvane" },
        { "relative/config", home + "/.config/corvane" },
        { "", home + "/.config/corvane" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value != nullptr ? c.value : "unset");
        // setenv takes no null pointer, so the unset case needs its own branch. Removing the
        // variable also clears what an earlier row left behind.
        if (c.value != nullptr)
            setenv ("XDG_CONFIG_HOME", c.value, 1);
        else
            unsetenv ("XDG_CONFIG_HOME");
        // The rows expect different folders within one process, so the variable has to be looked
        // up on each call and not remembered from the first.
        EXPECT_EQ (xmlCorvaneConfig::defaultFolder().getFullPathName(), c.expected);
    }
    unsetenv ("XDG_CONFIG_HOME"); // as the test runner starts
}

// The first start reports the problem, keeps the original and writes a corrected file. The starts
// after it read that corrected file and so have nothing to report. A report that came back each
// time would mean the bad text was still on disk.
TEST (Settings, ASectionOrValueThatCannotBeTakenAsWrittenIsToldOnceAndTheFileKept)
{
    // Files the parser accepts, holding what cannot be taken as written. Each is
    // reported once, kept whole as a damaged copy, and the rest of the file (the
    // display section's frame length) stays in force over several starts.
    struct Case
    {
        const char* what;
        const char* sections;
        // A part of the message. It has to quote the offending text and name its section, so that
        // the user can find the place in the kept copy.
        const char* told;
    };
    const Case cases[] = {
        // The parser stops at an unquoted value and takes the rest as text: the
        // whole section would come back at its defaults without a word.
        { "an unquoted value before the tuning", "<TUNING x=1 tuning=\"Drop D\" a4Hz=\"442.0\"/>",
          "the section TUNING (unreadable at \"x=1\") was reset to its defaults" },
        { "an unquoted value after it", "<TUNING tuning=\"Drop D\" a4Hz=442.0 capo=\"1\"/>",
          "the section TUNING (unreadable at \"a4Hz=442.0\") was reset to its defaults" },
        { "an unquoted value at the end", "<SOUNDCONTROL outputGain=\"0.3\" muteInput=0/>",
          "the section SOUNDCONTROL (unreadable at \"muteInput=0\") was reset to its defaults" },
        { "a number with a unit", "<TUNING tuning=\"Drop D\" a4Hz=\"441.5 Hz\"/>", "a4Hz=\"441.5 Hz\" in TUNING was reset to its default" },
        { "no bool", "<SOUNDCONTROL muteInput=\"nan\"/>", "muteInput=\"nan\" in SOUNDCONTROL was reset to its default" },
        { "a capo the tuning cannot be read with", "<TUNING tuning=\"Standard\" capo=\"3\"/>",
          "capo=\"3\" in TUNING was reset to its default" },
        { "an unknown tuning", "<TUNING tuning=\"Drop Q\"/>", "tuning=\"Drop Q\" in TUNING was reset to its default" },
        { "a reference pitch between the steps", "<TUNING a4Hz=\"440.05\"/>", "a4Hz=\"440.05\" in TUNING was reset to its default" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempFolder home;
        const auto folder = home / "corvane";
        folder.createDirectory();
        const auto file = folder.getChildFile ("config_9.6.2.Xml");
        // fftOrder 10 differs from the default 8 and stands in an undamaged section, so it shows
        // at every start that the rest of the file survived.
        const auto original = settingsFileWith (juce::String ("  <DISPLAYCONTROL fftOrder=\"10\"/>\n  ") + c.sections);
        file.replaceWithText (original, false, false, "\n");

        for (int start = 0; start < 3; ++start)
        {
            SCOPED_TRACE ("start " + juce::String (start + 1));
            xmlCorvaneConfig config (folder);
            Notices notices (config);
            EXPECT_EQ (config.getDisplayControl()->getStringAttribute ("fftOrder"), "10");
            // The later starts must be silent; the checks of the message below apply to the first
            // one alone.
            if (start > 0)
            {
                EXPECT_TRUE (notices.titles.isEmpty()) << notices.messages.joinIntoString ("\n");
                continue;
            }
            EXPECT_EQ (notices.titles, juce::StringArray ("Settings file damaged")) << "not told, or told more than once";
            const auto told = notices.messages.joinIntoString ("\n");
            EXPECT_TRUE (told.contains (c.told)) << told;
            EXPECT_TRUE (told.contains ("\"config_9.6.2.Xml.damaged\"")) << told;
        }
        // Equal to the original text, unquoted values included, so a hand edit can be looked up
        // and repaired.
        EXPECT_EQ (folder.getChildFile ("config_9.6.2.Xml.damaged").loadFileAsString(), original);
        EXPECT_FALSE (folder.getChildFile ("config_9.6.2.Xml.damaged.2").exists()) << "kept again at a later start";
    }

    // The outermost tag itself: nothing inside it would be read; the complete
    // sections are taken as from a damaged file.
    TempFolder home;
    const auto folder = home / "corvane";
    folder.createDirectory();
    const auto file = folder.getChildFile ("config_9.6.2.Xml");
    // The unquoted value is in the root tag this time, so no single section can be blamed and the
    // message speaks of the first tag.
    file.replaceWithText ("<CORVANECONFIG version=9>\n  <DISPLAYCONTROL fftOrder=\"10\"/>\n</CORVANECONFIG>\n", false, false, "\n");
    xmlCorvaneConfig config (folder);
    Notices notices (config);
    EXPECT_EQ (config.getDisplayControl()->getStringAttribute ("fftOrder"), "10");
    ASSERT_EQ (notices.titles, juce::StringArray ("Settings file damaged"));
    EXPECT_TRUE (notices.messages[0].contains ("first tag")) << notices.messages[0];
}

TEST (Settings, DamagedCopiesNeverRunOutAndTheNewestAreKept)
{
    // Every copy name from ".damaged" to ".damaged.100" is taken (an earlier
    // program kept one per damaged start), and one of the first five is a link
    // to a file of someone else's. Damaged starts go on: each is told, each
    // file is kept, replacing the copy set aside longest ago, never the link
    // and never one of the last four.
    TempFolder home;
    const auto folder = home / "corvane";
    folder.createDirectory();
    const auto file = folder.getChildFile ("config_9.6.2.Xml");
    // The first copy has no number: 1 gives ".damaged", 2 gives ".damaged.2".
    const auto copyName = [&] (int n) {
        return folder.getChildFile ("config_9.6.2.Xml.damaged" + (n > 1 ? "." + juce::String (n) : juce::String()));
    };
    // Copy n gets a time n minutes after this one. The order of age is thus fixed, with copy 1 the
    // oldest, and all of them are far older than the copies made during the test.
    const auto longAgo = juce::Time::getCurrentTime() - juce::RelativeTime::days (30);
    for (int n = 1; n <= 100; ++n)
    {
        copyName (n).replaceWithText ("copy " + juce::String (n));
        copyName (n).setLastModificationTime (longAgo + juce::RelativeTime::minutes (n));
    }
    const auto foreign = home / "someone-elses.txt";
    foreign.replaceWithText ("not a settings copy");
    copyName (3).deleteFile();
    // With the third name taken by a link that must stay, four of the first five remain for use:
    // 1, 2, 4 and 5.
    linkTo (copyName (3), foreign);

    juce::StringArray damagedTexts;
    // Nine starts go round the four usable names twice and once more, so copies made by this test
    // are themselves replaced, not just the old ones.
    for (int start = 1; start <= 9; ++start)
    {
        SCOPED_TRACE ("damaged start " + juce::String (start));
        // The root is left open, which makes the file damaged, while its section is complete and
        // can be recovered. The number makes each text different, so a copy can be traced to its
        // start.
        const auto text = "<CORVANECONFIG><SOUNDCONTROL outputGain=\"0." + juce::String (start) + "\"/>"; // cut off
        file.replaceWithText (text, false, false, "\n");
        damagedTexts.add (text);

        xmlCorvaneConfig config (folder);
        Notices notices (config);
        ASSERT_EQ (notices.titles, juce::StringArray ("Settings file damaged"));
        EXPECT_EQ (config.getSoundControl()->getStringAttribute ("outputGain"), "0." + juce::String (start));

        juce::StringArray kept;
        for (int n = 1; n <= 5; ++n)
            if (n != 3)
                kept.add (copyName (n).loadFileAsString());
        // Looks back over at most four texts: at the ninth start, those of starts 9, 8, 7 and 6.
        // The lower bound of 0 covers the first starts, when there are fewer.
        for (int newest = damagedTexts.size() - 1; newest >= juce::jmax (0, damagedTexts.size() - 4); --newest)
            EXPECT_TRUE (kept.contains (damagedTexts[newest])) << "lost: " << damagedTexts[newest];
        // Finds the name the new copy was given, to compare it with the one in the message. 0
        // means that no copy holds this start's text.
        int slot = 0;
        for (int n = 1; n <= 5; ++n)
            if (n != 3 && copyName (n).loadFileAsString() == text)
                slot = n;
        ASSERT_NE (slot, 0) << "not kept";
        EXPECT_TRUE (notices.messages[0].contains ("\"" + copyName (slot).getFileName() + "\"")) << notices.messages[0];
    }
    EXPECT_TRUE (copyName (3).isSymbolicLink());
    // Writing a copy through the link would have changed this file, even with the link itself
    // still in place.
    EXPECT_EQ (foreign.loadFileAsString(), "not a settings copy");
    for (int n = 6; n <= 100; ++n)
        ASSERT_EQ (copyName (n).loadFileAsString(), "copy " + juce::String (n)) << "a copy beyond the first five was touched";
}

TEST (Settings, TheStaleTemporariesOfItsOwnSavesAreRemovedAtTheNextStartAndNothingElse)
{
    // A kill between a save's write and its rename leaves the temporary behind
    // (named as the framework names it). At every following start the program
    // removes those of its own that are stale, and nothing else of a like name.
    TempFolder home;
    const auto folder = home / "corvane";
    {
        // Creates the folder and the current file, so the starts further down are ordinary ones
        // and not a first start.
        xmlCorvaneConfig first (folder);
    }
    const auto file = folder.getChildFile ("config_9.6.2.Xml");
    const auto anHourAgo = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);
    // The framework's own name for a save's temporary (the name taken first: a
    // TemporaryFile removes its file when it goes).
    const auto temporaryName = [&] { return juce::TemporaryFile (file).getFile(); };
    // The time is set after the text, because writing would move it back to now.
    const auto leftBehind = [&] (const juce::File& f, juce::Time when) {
        f.replaceWithText ("<CORVANECONFIG>");
        f.setLastModificationTime (when);
        return f;
    };

    // Not ours, or not stale: each stays.
    const auto target = leftBehind (home / "target.txt", anHourAgo);
    // The name fits the pattern, but it is a link. Neither it nor the old file behind it may be
    // removed.
    const auto link = folder.getChildFile ("config_9.6.2_temp1234abcd.Xml");
    linkTo (link, target);
    const auto folderOfThatName = folder.getChildFile ("config_9.6.2_tempabcdef.Xml");
    ASSERT_TRUE (folderOfThatName.createDirectory().wasOk());
    std::vector<juce::File> kept { target, folderOfThatName };
    // Each name differs from a temporary of the current file in one way: another version, letters
    // that are no hexadecimal digits, another base name, a lower-case ending, no digits at all, or
    // the digits after the ending.
    for (const char* name : { "config_9.6.1_temp12ab.Xml", "config_9.6.2_tempXYZ.Xml", "notes_temp12ab.Xml", "config_9.6.2_temp12ab.xml",
                              "config_9.6.2_temp.Xml", "config_9.6.2.Xml_temp12ab" })
        kept.push_back (leftBehind (folder.getChildFile (name), anHourAgo));
    // Has the same form of name as the stale ones below and differs in age alone. Removing it
    // would break a save that another running copy has not finished.
    const auto beingWritten = leftBehind (temporaryName(), juce::Time::getCurrentTime()); // another copy's save, now

    // A new stale file is laid down before each start, so the clean-up has to happen every time
    // and not just once.
    for (int start = 0; start < 3; ++start)
    {
        SCOPED_TRACE ("start " + juce::String (start + 1));
        const auto stale = leftBehind (temporaryName(), anHourAgo);
        ASSERT_TRUE (stale.existsAsFile());
        // Checks the test's own premise. If the framework named its temporaries differently, the
        // program would be looking for the wrong names, and the failure should say so here.
        ASSERT_TRUE (stale.getFileName().startsWith ("config_9.6.2_temp")) << stale.getFileName();
        xmlCorvaneConfig config (folder);
        EXPECT_FALSE (stale.exists()) << stale.getFileName() << " left for good";
        EXPECT_TRUE (link.isSymbolicLink());
        EXPECT_TRUE (beingWritten.existsAsFile());
        for (const auto& f : kept)
            EXPECT_TRUE (f.exists()) << f.getFileName();
    }
}

// A child process writes numbered saves while the parent reads the file, kills the child and reads
// again. Each number fixes the whole text of its save, so the parent can build the expected text
// itself and needs no word from the child.
TEST (Settings, AProcessKilledWhileItSavesLeavesAWholeFile)
{
    // A process that saves without pause is killed at several moments: the
    // file it leaves is always one of its saves whole, never empty or cut, and
    // the next start reads it.
    TempFolder home;
    const auto folder = home / "corvane";
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto file = folder.getChildFile (xmlCorvaneConfig::configFileName());
    // Gives the same text for the same number, in both processes.
    const auto textOf = [] (int save) {
        juce::XmlElement root ("CORVANECONFIG");
        auto* sound = root.createNewChildElement ("SOUNDCONTROL");
        // Uses the last two digits, so save 137 gives 0.37. The gain stays below 1 however many
        // saves are written, and the settings object can take it as a valid value at the end.
        sound->setAttribute ("inputGain", juce::String (save % 100 / 100.0, 2));
        // A few kilobytes, as the real file: a write takes more than one step.
        for (int i = 0; i < 40; ++i)
            root.createNewChildElement ("PADDING")->setAttribute ("n", juce::String::repeatedString ("x", 100));
        // The number by which the parent recognises the save it has read.
        root.setAttribute ("save", save);
        return root.toString();
    };
    // The save in the file, -1 when there is none; `cut` set when the file is there but not whole.
    bool cut = false;
    // cut keeps its value once it is set, so a single bad read among thousands is still known
    // after the loop. An absent file does not count, since the parent may look before the first
    // save is done.
    const auto savesIn = [&] {
        const auto read = corvane::settingsFiles::readXmlFile (file);
        if (read.status == corvane::settingsFiles::ReadStatus::parsed)
            return read.root->getIntAttribute ("save", -1);
        cut = cut || read.status != corvane::settingsFiles::ReadStatus::absent;
        return -1;
    };

    // These are save numbers to wait for, not times, so the test does not depend on the speed of
    // the machine.
    for (const int killAfter : { 3, 10, 25, 60, 120 })
    {
        SCOPED_TRACE (killAfter);
        const pid_t child = fork();
        ASSERT_GE (child, 0);
        // The child has no way out of its loop and ends by the kill alone. It therefore never
        // returns into the test runner's code.
        if (child == 0)
        {
            // As the settings' writer thread writes (no thread here: a forked
            // child of a threaded process must start none under the sanitizers).
            for (int save = 0;; ++save)
                corvane::settingsFiles::writeTextFile (textOf (save), file);
        }
        // Read without pause meanwhile: a reader (or a kill) at any moment finds a whole save.
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        while (savesIn() < killAfter && juce::Time::getMillisecondCounter() < deadline)
            ;
        // SIGKILL cannot be caught, so no handler or destructor of the child gets to tidy up, as
        // in a real crash.
        kill (child, SIGKILL);
        int status = 0;
        // Waits until the child is really gone. Before that, another save could still land between
        // the reads below.
        waitpid (child, &status, 0);
        EXPECT_FALSE (cut) << "the file was seen empty or cut while saves were written";

        const auto save = savesIn();
        // Has to stop the test when no save was found, as -1 is no number to build an expected
        // text from.
        ASSERT_GE (save, killAfter) << "no whole save found after the kill";
        EXPECT_EQ (file.loadFileAsString(), textOf (save)) << "the file is not exactly one save";
        xmlCorvaneConfig next (folder);
        // The expected value takes the same way through two decimals as the stored one, so both
        // are the same double and can be compared exactly.
        EXPECT_EQ (next.getSoundControl()->getDoubleAttribute ("inputGain"), juce::String (save % 100 / 100.0, 2).getDoubleValue());
        EXPECT_FALSE (folder.getChildFile (xmlCorvaneConfig::configFileName() + ".damaged").exists()) << "read as damaged";
    }
}
