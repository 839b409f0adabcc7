// The settings file: first start, migration of earlier versions' files, files
// that are not ours, value forms, and a folder that cannot be created.

#include "config/TuningSettings.h"
#include "config/xmlCorvaneConfig.h"
#include "TestFolders.h"

#include <gtest/gtest.h>

using corvane::test::TempFolder;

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
    EXPECT_EQ (written.toString(), expected.toString());
    EXPECT_TRUE (written == expected);

    ASSERT_NE (config.getDisplayControl(), nullptr);
    EXPECT_EQ (config.getDisplayControl()->getDoubleAttribute ("globalThresholdForShowing"), -2.0);
}

TEST (Settings, MigratesAnOlderVersionsFileAndLeavesForeignFilesAlone)
{
    TempFolder home;
    const auto folder = home / "corvane";
    folder.createDirectory();

    folder.getChildFile ("config_9.5.1.Xml").replaceWithText ("<?xml version=\"1.0\"?>\n<CORVANECONFIG>\n"
                                                              "  <SOUNDCONTROL muteInput=\"true\" inputGain=\"0.75\" legacyKey=\"5\"/>\n"
                                                              "  <DISPLAYCONTROL showFFT=\"1\" noCalcsInAverage=\"7 frames\" fftOrder=\"abc\"\n"
                                                              "                  globalThresholdForShowing=\"0.25\" showThreshold=\"yes\" someOldKey=\"x\"/>\n"
                                                              "  <AUDIOCONTROL use60HzFilter=\"T\"/>\n"
                                                              "</CORVANECONFIG>\n");
    const auto stray = folder.getChildFile ("notes.txt");
    stray.replaceWithText ("not XML at all <<<");
    const auto otherXml = folder.getChildFile ("other.xml");
    otherXml.replaceWithText ("<SOMETHINGELSE a=\"1\"/>");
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
    ASSERT_TRUE (sound && display && audio);

    EXPECT_EQ (sound->getStringAttribute ("muteInput"), "1"); // "true" read as a bool
    EXPECT_EQ (sound->getStringAttribute ("inputGain"), "0.75");
    EXPECT_FALSE (sound->hasAttribute ("legacyKey"));
    EXPECT_EQ (sound->getStringAttribute ("outputGain"), "1.0"); // default for a missing key
    EXPECT_EQ (display->getStringAttribute ("showFFT"), "1");
    EXPECT_EQ (display->getStringAttribute ("noCalcsInAverage"), "7");
    EXPECT_EQ (display->getStringAttribute ("fftOrder"), "0"); // no digits: 0
    EXPECT_EQ (display->getStringAttribute ("globalThresholdForShowing"), "0.25");
    EXPECT_EQ (display->getStringAttribute ("showThreshold"), "1");
    EXPECT_FALSE (display->hasAttribute ("someOldKey"));
    EXPECT_EQ (display->getStringAttribute ("highestFreq"), "343");
    EXPECT_EQ (audio->getStringAttribute ("use60HzFilter"), "1");
    EXPECT_EQ (display->getNumAttributes(), (int) xmlCorvaneConfig::displayDefaults.size());

    // A restart keeps what is there, including the fractional threshold.
    xmlCorvaneConfig again (folder);
    EXPECT_EQ (again.getDisplayControl()->getDoubleAttribute ("globalThresholdForShowing"), 0.25);
    EXPECT_EQ (again.getSoundControl()->getStringAttribute ("muteInput"), "1");
}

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
        xmlCorvaneConfig config (folder);
        EXPECT_EQ (config.getDisplayControl()->getIntAttribute ("fftOrder"), 10); // in force all the same
        EXPECT_FALSE (config.save());
    }
    EXPECT_TRUE (older.existsAsFile()) << "the only stored settings were removed";

    // Once the place is free, the next start writes the new file and only then removes the old one.
    ASSERT_TRUE (blocked.deleteRecursively());
    xmlCorvaneConfig config (folder);
    EXPECT_TRUE (blocked.existsAsFile());
    EXPECT_FALSE (older.exists());
    EXPECT_EQ (config.getDisplayControl()->getIntAttribute ("fftOrder"), 10);
}

TEST (Settings, SavesChangesAndRoundTripsDoubles)
{
    TempFolder home;
    const auto folder = home / "corvane";
    {
        xmlCorvaneConfig config (folder);
        xmlCorvaneConfig::setExactDouble (*config.getDisplayControl(), "E2threshold", 1234.5678901234567);
        xmlCorvaneConfig::setExactDouble (*config.getDisplayControl(), "A2threshold", 3.0e-7);
        config.getDisplayControl()->setAttribute ("B3threshold", 0.1);
        config.save();
    }
    xmlCorvaneConfig config (folder);
    EXPECT_EQ (config.getDisplayControl()->getDoubleAttribute ("E2threshold"), 1234.5678901234567);
    EXPECT_EQ (config.getDisplayControl()->getDoubleAttribute ("A2threshold"), 3.0e-7);
    EXPECT_EQ (config.getDisplayControl()->getStringAttribute ("B3threshold"), "0.1"); // the framework's double form
}

TEST (Settings, AFolderThatCannotBeCreatedStoresNothingAndDoesNotCrash)
{
    TempFolder home;
    const auto blocker = home / "file-not-folder";
    blocker.replaceWithText ("x");
    const auto folder = blocker.getChildFile ("corvane");

    xmlCorvaneConfig config (folder);
    EXPECT_EQ (config.getSoundControl(), nullptr);
    EXPECT_EQ (config.getDisplayControl(), nullptr);
    EXPECT_EQ (config.getAudioControl(), nullptr);
    config.save();
    EXPECT_FALSE (folder.exists());
}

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

        auto custom = corvane::TuningSettings {};
        custom.tuning = *corvane::Tuning::custom ("Eb2,A2,D3,G3,B3,Eb4");
        custom.write (*config.getTuning());
        config.save();
    }
    xmlCorvaneConfig config (folder);
    const auto back = corvane::TuningSettings::read (*config.getTuning());
    EXPECT_EQ (back.tuning.name, corvane::Tuning::customName);
    EXPECT_EQ (back.tuning.labelLine(), "Eb2 A2 D3 G3 B3 Eb4");
}

TEST (TuningSettingsFile, ABadValueFallsBackToItsDefaultAndLeavesTheRestAsItWas)
{
    struct Case
    {
        const char* key;
        const char* stored;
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
        { "capo", "3", "0" }, // drop D at 415 Hz with E4 on top reads two frets at most
        { "offTuneUnit", "furlongs", "Hz" },
        { "inTuneCents", "0", "2.0" },
        { "inTuneCents", "lots", "2.0" },
        { "customNotes", "E2,A2", "E2,A2,D3,G3,B3,E4" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.key) + "=\"" + c.stored + "\"");
        TempFolder home;
        const auto folder = home / "corvane";
        folder.createDirectory();
        folder.getChildFile ("config_9.6.2.Xml").replaceWithText (juce::String ("<?xml version=\"1.0\"?>\n<CORVANECONFIG>\n  <DISPLAYCONTROL fftOrder=\"10\"/>\n") + "  <TUNING tuning=\"Drop D\" customNotes=\"D2,A2,D3,G3,B3,D4\" a4Hz=\"415.0\" capo=\"1\" offTuneUnit=\"cents\" inTuneCents=\"4.0\"/>\n" + "</CORVANECONFIG>\n");
        xmlCorvaneConfig config (folder);
        auto* tuning = config.getTuning();
        ASSERT_NE (tuning, nullptr);
        tuning->setAttribute (c.key, c.stored);
        corvane::TuningSettings::read (*tuning);

        EXPECT_EQ (tuning->getStringAttribute (c.key), c.readBack);
        const std::pair<const char*, const char*> kept[] = { { "tuning", "Drop D" }, { "customNotes", "D2,A2,D3,G3,B3,D4" }, { "a4Hz", "415.0" }, { "capo", "1" }, { "offTuneUnit", "cents" }, { "inTuneCents", "4.0" } };
        for (auto [key, value] : kept)
        {
            if (juce::String (key) == c.key)
                continue;
            EXPECT_EQ (tuning->getStringAttribute (key), value) << key;
        }
        EXPECT_EQ (config.getDisplayControl()->getIntAttribute ("fftOrder"), 10);
    }
}
