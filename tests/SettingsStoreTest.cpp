// The settings store: typed reads against the key table, one writer per
// section, writes checked against the key's range, and listeners told of a
// change, once, safely while they come and go.

#include "config/SettingsKeys.h"
#include "config/SettingsSection.h"
#include "config/ThresholdSettings.h"
#include "config/xmlCorvaneConfig.h"
#include "MessageLoop.h"
#include "TestFolders.h"

#include <gtest/gtest.h>

#include <optional>

using corvane::SettingsSection;
using corvane::test::pumpUntil;
using corvane::test::TempFolder;
namespace keys = corvane::settingsKeys;

namespace
{
const SettingId fftOrder { keys::section::display, keys::display::fftOrder };
const SettingId inputGain { keys::section::sound, keys::sound::inputGain };
const SettingId muteInput { keys::section::sound, keys::sound::muteInput };

juce::String storedText (xmlCorvaneConfig& config, const char* key)
{
    config.flush(); // what the writer thread was handed
    auto xml = juce::XmlDocument::parse (config.getConfigFile());
    return xml != nullptr ? xml->getChildByName (keys::section::display)->getStringAttribute (key) : juce::String();
}
} // namespace

TEST (SettingsStore, ReadsTheStoredValueItsDefaultWhenRefusedAndNothingWhenAbsent)
{
    TempFolder home;
    auto config = std::make_shared<xmlCorvaneConfig> (home / "corvane");
    auto& store = config->getStore();
    auto& sound = *config->getSoundControl();

    EXPECT_EQ (store.getInt (fftOrder), 8) << "a first start stores every default";
    EXPECT_TRUE (store.getBool (muteInput));

    // A value changed behind the store's back (a file edited by hand while read)
    // is read against the key's type and range like the file itself.
    sound.setAttribute (keys::sound::inputGain, "0.75");
    EXPECT_DOUBLE_EQ (store.getDouble (inputGain), 0.75);
    sound.setAttribute (keys::sound::inputGain, "7");
    EXPECT_DOUBLE_EQ (store.getDouble (inputGain), 0.0) << "out of 0..1: the key's default";
    sound.setAttribute (keys::sound::inputGain, "0.5 dB");
    EXPECT_DOUBLE_EQ (store.getDouble (inputGain), 0.0) << "not wholly a number";

    sound.removeAttribute (keys::sound::muteInput);
    EXPECT_FALSE (store.isStored (muteInput));
    EXPECT_FALSE (store.getBool (muteInput)) << "an absent key reads as nothing, as the framework reads it";
}

TEST (SettingsStore, OneWriterPerSectionAndItsWritesAreCheckedAgainstTheKey)
{
    TempFolder home;
    auto config = std::make_shared<xmlCorvaneConfig> (home / "corvane");
    {
        SettingsSection engine (config, keys::section::display, "the engine");
        EXPECT_TRUE (engine.isWriter());
        EXPECT_EQ (config->getStore().writerOf (keys::section::display), "the engine");

        // A second writer of the same section is refused while the first lives ...
        {
            SettingsSection panel (config, keys::section::display, "a panel");
            EXPECT_FALSE (panel.isWriter());
            EXPECT_FALSE (panel.write (keys::display::fftOrder, 10));
            EXPECT_FALSE (panel.save());
            EXPECT_EQ (panel.element(), nullptr);
            EXPECT_EQ (panel.readInt (keys::display::fftOrder), 8) << "reading stays open to everyone";
        }
        EXPECT_EQ (config->getStore().writerOf (keys::section::display), "the engine") << "a refused writer releases nothing";
        // ... but another section has a writer of its own.
        EXPECT_TRUE (SettingsSection (config, keys::section::sound, "a panel").isWriter());

        // Values outside the key's range or of another type never reach the file.
        struct Case
        {
            const char* key;
            std::optional<int> asInt;
            std::optional<double> asDouble;
            bool taken;
        };
        const Case cases[] = {
            { keys::display::fftOrder, 10, std::nullopt, true },
            { keys::display::fftOrder, 4, std::nullopt, false },  // below the shortest frame listed
            { keys::display::fftOrder, 26, std::nullopt, false }, // gigabytes of FFT buffers
            { keys::display::fftOrder, std::nullopt, 9.0, false },
            { corvane::thresholdSettings::globalKey, std::nullopt, 0.25, true },
            { corvane::thresholdSettings::globalKey, std::nullopt, -2.0, true }, // "Adaptive"
            { corvane::thresholdSettings::globalKey, std::nullopt, -0.5, false },
            { corvane::thresholdSettings::globalKey, std::nullopt, std::nan (""), false },
            { "noSuchKey", 1, std::nullopt, false },
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.key) + " = " + (c.asInt ? juce::String (*c.asInt) : juce::String (*c.asDouble)));
            const auto before = config->getDisplayControl()->getStringAttribute (c.key);
            const bool taken = c.asInt ? engine.write (c.key, *c.asInt) : engine.write (c.key, *c.asDouble);
            EXPECT_EQ (taken, c.taken);
            if (! c.taken)
                EXPECT_EQ (config->getDisplayControl()->getStringAttribute (c.key), before);
        }
        EXPECT_TRUE (engine.save());
        EXPECT_EQ (storedText (*config, keys::display::fftOrder), "10");
        EXPECT_EQ (storedText (*config, corvane::thresholdSettings::globalKey), "-2.0");

        // Measured values are written exactly; saving only what changed leaves the file alone.
        EXPECT_TRUE (engine.writeExact ("E2threshold", 1234.5678901234567));
        EXPECT_TRUE (engine.saveIfChanged());
        EXPECT_EQ (storedText (*config, "E2threshold"), "1234.5678901234567");
        config->getConfigFile().deleteFile();
        EXPECT_TRUE (engine.write (keys::display::fftOrder, 10));
        EXPECT_TRUE (engine.saveIfChanged());
        config->flush();
        EXPECT_FALSE (config->getConfigFile().exists()) << "an unchanged value wrote the file";
    }
    EXPECT_TRUE (SettingsSection (config, keys::section::display, "a panel").isWriter()) << "the first writer is gone";
}

TEST (SettingsStore, ListenersHearEachChangeOnceAndMayComeAndGoWhileTold)
{
    TempFolder home;
    auto config = std::make_shared<xmlCorvaneConfig> (home / "corvane");
    auto& store = config->getStore();
    SettingsSection sound (config, keys::section::sound, "the Sound Control tab");

    int gainHeard = 0, muteHeard = 0;
    double gainSeen = -1.0;
    auto gainListener = store.listen (inputGain, [&] {
        ++gainHeard;
        gainSeen = store.getDouble (inputGain); // the new value is in place when a listener hears of it
    });
    auto muteListener = store.listen (muteInput, [&] { ++muteHeard; });

    sound.write (keys::sound::inputGain, 0.5);
    sound.write (keys::sound::inputGain, 0.5); // the same value again: nothing to tell
    sound.write (keys::sound::inputGain, 2.0); // refused
    EXPECT_EQ (gainHeard, 1);
    EXPECT_DOUBLE_EQ (gainSeen, 0.5);
    EXPECT_EQ (muteHeard, 0) << "a listener hears its own key only";

    // A listener that ends another's subscription, and its own, while told: the
    // one ended is not called afterwards, and nothing is called twice.
    std::optional<SettingsStore::Subscription> first, second;
    int firstHeard = 0, secondHeard = 0;
    first = store.listen (muteInput, [&] {
        ++firstHeard;
        second.reset();
        first.reset();
    });
    second = store.listen (muteInput, [&] { ++secondHeard; });
    sound.write (keys::sound::muteInput, false);
    EXPECT_EQ (firstHeard, 1);
    EXPECT_EQ (secondHeard, 0);
    EXPECT_EQ (muteHeard, 1);

    muteListener.reset();
    sound.write (keys::sound::muteInput, true);
    EXPECT_EQ (muteHeard, 1) << "an ended subscription was told";
    EXPECT_EQ (firstHeard, 1);
}

TEST (SettingsStore, AChangeNotSavedReachesTheFileOnceItCanBeWrittenWithoutAnotherSave)
{
    // The file turns read-only while a change waits (a full or locked home
    // folder): the change must stay pending through failed writes and a write
    // of the same value, and reach the file once the file can be written
    // again, by the writer trying again on its own, with no further change.
    TempFolder home;
    auto config = std::make_shared<xmlCorvaneConfig> (home / "corvane");
    int problemsTold = 0;
    config->setProblemHandler ([&] (const juce::String&, const juce::String&) { ++problemsTold; });
    const auto file = config->getConfigFile();
    SettingsSection display (config, keys::section::display, "the engine");

    for (const int order : { 10, 11, 9 }) // several rounds, as over several sessions
    {
        SCOPED_TRACE (order);
        ASSERT_TRUE (file.setReadOnly (true));
        const auto before = file.loadFileAsString();
        EXPECT_TRUE (display.write (keys::display::fftOrder, order));
        EXPECT_TRUE (display.saveIfChanged()); // handed to the writer: the caller never waits for the disk
        EXPECT_FALSE (config->flush()) << "a read-only file was written";
        EXPECT_TRUE (display.write (keys::display::fftOrder, order)); // unchanged now
        EXPECT_TRUE (display.saveIfChanged());
        EXPECT_EQ (file.loadFileAsString(), before);
        ASSERT_TRUE (pumpUntil ([&] { return problemsTold == 1; })) << "the failure was not told once";

        ASSERT_TRUE (file.setReadOnly (false));
        EXPECT_TRUE (pumpUntil ([&] { return file.loadFileAsString().contains ("fftOrder=\"" + juce::String (order) + "\""); }, 10000))
            << "the pending change was never tried again";
        ASSERT_TRUE (corvane::test::drainMessages());
        problemsTold = 0; // a success: the next failure is news again
    }
}

TEST (SettingsStore, ADragOfChangesIsWrittenAFewTimesAndItsLastValueAlwaysReachesTheFile)
{
    // A slider's drag stores every step: the file gets a write or two, not one
    // per step, and holds the last step. A change made just before the
    // settings go (the program's end) reaches the file with no wait asked for.
    TempFolder home;
    const auto folder = home / "corvane";
    const auto storedGain = [&] {
        auto xml = juce::XmlDocument::parse (folder.getChildFile (xmlCorvaneConfig::configFileName()));
        return xml != nullptr ? xml->getChildByName (keys::section::sound)->getDoubleAttribute (keys::sound::inputGain) : -1.0;
    };
    for (int session = 0; session < 3; ++session) // several sessions, each ending right after a change
    {
        SCOPED_TRACE (session);
        constexpr int steps = 200;
        const double lastOfDrag = 0.01 * (50 + session), lastOfSession = 0.01 * (90 + session);
        {
            auto config = std::make_shared<xmlCorvaneConfig> (folder);
            SettingsSection sound (config, keys::section::sound, "the Sound Control tab");
            const int attemptsBefore = config->writeAttempts();
            for (int step = 0; step < steps; ++step)
            {
                sound.write (keys::sound::inputGain, step + 1 < steps ? (step * 7 % 100) / 100.0 : lastOfDrag);
                EXPECT_TRUE (sound.save());
            }
            ASSERT_TRUE (config->flush());
            EXPECT_LE (config->writeAttempts() - attemptsBefore, 3) << "the steps were not written together";
            EXPECT_EQ (storedGain(), lastOfDrag);

            sound.write (keys::sound::inputGain, lastOfSession);
            sound.save();
        }
        EXPECT_EQ (storedGain(), lastOfSession) << "the last change was lost at the end";
    }
}

TEST (SettingsStore, ABoolIsReadWithBlanksAroundItAndAnythingElseIsItsDefault)
{
    TempFolder home;
    auto config = std::make_shared<xmlCorvaneConfig> (home / "corvane");
    auto& store = config->getStore();
    auto& sound = *config->getSoundControl();
    const SettingId muteStrings { keys::section::sound, keys::sound::muteStrings }; // default false; muteInput's is true
    struct Case
    {
        const char* stored;
        bool muteInput, muteStrings;
    };
    const Case cases[] = {
        { " 0", false, false }, { "0 ", false, false }, { " 1", true, true },   { "\t1\n", true, true },
        { "true", true, true }, { "No", false, false }, { "nan", true, false }, // no bool: each key's default
        { "2", true, false },   { "", true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("\"") + c.stored + "\"");
        sound.setAttribute (keys::sound::muteInput, c.stored);
        sound.setAttribute (keys::sound::muteStrings, c.stored);
        EXPECT_EQ (store.getBool (muteInput), c.muteInput);
        EXPECT_EQ (store.getBool (muteStrings), c.muteStrings);
    }
}

TEST (SettingsStore, TheFirstWriteOfAnAbsentKeyTellsItsListenerOnce)
{
    // A section emptied since the file was read (a key the file lacked): the
    // first write stores the key even when it is what an absent key reads as.
    TempFolder home;
    auto config = std::make_shared<xmlCorvaneConfig> (home / "corvane");
    auto& store = config->getStore();
    SettingsSection sound (config, keys::section::sound, "the Sound Control tab");
    for (const auto& [id, value] : { std::pair { muteInput, SettingKey::Value (false) }, std::pair { inputGain, SettingKey::Value (0.0) } })
    {
        SCOPED_TRACE (id.key);
        config->getSoundControl()->removeAttribute (id.key);
        int heard = 0;
        auto subscription = store.listen (id, [&] { ++heard; });
        const auto write = [&] {
            return std::holds_alternative<bool> (value) ? sound.write (id.key, std::get<bool> (value))
                                                        : sound.write (id.key, std::get<double> (value));
        };
        EXPECT_TRUE (write());
        EXPECT_TRUE (store.isStored (id));
        EXPECT_EQ (heard, 1) << "the first write was not told";
        EXPECT_TRUE (write());
        EXPECT_EQ (heard, 1) << "the same value again was told";
    }
}

TEST (SettingsStore, AListenerThatEndsItsOwnSubscriptionWhileToldKeepsItsOwnStateUntilItReturns)
{
    // The listener goes on using what it holds after ending its subscription:
    // the store must not have destroyed the function that runs (under the
    // address sanitizer a use after free ends the test; without it, the
    // destroyed copy's guard reads as gone).
    struct Guard
    {
        Guard() = default;
        Guard (const Guard&) = default;
        ~Guard() { alive = false; }
        bool alive = true;
        juce::String name = "the Sound Control tab's mute";
    };
    TempFolder home;
    auto config = std::make_shared<xmlCorvaneConfig> (home / "corvane");
    auto& store = config->getStore();
    SettingsSection sound (config, keys::section::sound, "the Sound Control tab");

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        std::optional<SettingsStore::Subscription> own;
        juce::StringArray heard;
        bool guardAliveAfterLeaving = false;
        own = store.listen (muteInput, [&, guard = Guard()] {
            own.reset();
            guardAliveAfterLeaving = guard.alive;
            heard.add (guard.name);
        });
        sound.write (keys::sound::muteInput, ! store.getBool (muteInput));
        EXPECT_TRUE (guardAliveAfterLeaving);
        EXPECT_EQ (heard, juce::StringArray ("the Sound Control tab's mute"));
        sound.write (keys::sound::muteInput, ! store.getBool (muteInput));
        EXPECT_EQ (heard.size(), 1) << "told after it left";
    }
}
