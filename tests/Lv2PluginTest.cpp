// The LV2 plug-in as a host runs it: the built bundle loaded through lilv, every
// port found by its symbol, blocks of changing sizes from 1 to 8192 samples, the
// readings taken from the control outputs.

#include "AllocationCounter.h"
#include "analysis/CandidateGrids.h"
#include "analysis/ReadableRange.h"
#include "analysis/Tuning.h"
#include "engine/SampleRates.h"
#include "lv2/LilvHost.h"
#include "lv2/TunerPorts.h"
#include "tools/test-support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using namespace corvane;
using corvane::lv2::HostedInstance;
using corvane::lv2::LilvHost;

namespace
{
/** Block sizes as hosts send them: the largest, the smallest, odd sizes, changing every call. */
constexpr uint32_t blockSizes[] = { 1, 8192, 3, 511, 8191, 64, 2, 4097, 1000, 17, 256, 7 };

std::string symbolOf (int string, const char* reading)
{
    std::string name = stringNames[string];
    std::transform (name.begin(), name.end(), name.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return name + "_" + reading;
}

/** What the control outputs of one string show. */
struct Shown
{
    float sounding, hz, cents;
};

Shown shown (HostedInstance& p, int string)
{
    return { p.control (symbolOf (string, "sounding").c_str()), p.control (symbolOf (string, "hz").c_str()),
             p.control (symbolOf (string, "cents").c_str()) };
}

double centsFromA2 (double hz)
{
    return 1200.0 * std::log2 (hz / 110.0);
}

class Lv2Plugin : public ::testing::Test
{
protected:
    LilvHost host { CORVANE_LV2_BUNDLE, lv2::pluginUri };

    /** Runs the whole signal through the instance in blocks of changing sizes,
        starting at `firstBlock` in the list; returns the output. */
    static std::vector<float> feed (HostedInstance& p, const std::vector<float>& signal, size_t firstBlock = 0)
    {
        std::vector<float> out (signal.size(), -1.0f);
        size_t k = firstBlock;
        for (size_t pos = 0; pos < signal.size(); ++k)
        {
            const auto n = (uint32_t) std::min<size_t> (blockSizes[k % std::size (blockSizes)], signal.size() - pos);
            p.run (signal.data() + pos, out.data() + pos, n);
            pos += n;
        }
        return out;
    }

    static void expectOnlySounding (HostedInstance& p, int string, double hz)
    {
        for (int s = 0; s < numStrings; ++s)
        {
            const auto r = shown (p, s);
            SCOPED_TRACE (stringNames[s]);
            if (s == string)
            {
                EXPECT_EQ (r.sounding, 1.0f);
                EXPECT_NEAR (r.hz, hz, 0.051);
            }
            else
            {
                EXPECT_EQ (r.sounding, 0.0f);
                EXPECT_EQ (r.hz, 0.0f);
                EXPECT_EQ (r.cents, 0.0f);
            }
        }
    }
};

class Lv2PluginAtRate : public Lv2Plugin, public ::testing::WithParamInterface<int>
{};

TEST_P (Lv2PluginAtRate, ReadsA2AndPassesTheInputThrough)
{
    const double rate = GetParam();
    HostedInstance tuner (host, rate);
    const auto tone = test::sine (110.3, rate, 4.0, 0.3);
    const auto out = feed (tuner, tone);

    expectOnlySounding (tuner, 1, 110.3);
    // Cents from the exact equal-tempered A2 (110 Hz): +4.72.
    EXPECT_NEAR (shown (tuner, 1).cents, centsFromA2 (110.3), 0.05);
    EXPECT_NEAR (shown (tuner, 1).cents, 4.7, 0.05);
    EXPECT_TRUE (out == tone) << "the output is the input, sample for sample";
}

INSTANTIATE_TEST_SUITE_P (SupportedRates, Lv2PluginAtRate, ::testing::ValuesIn (supportedDeviceRates));

TEST_F (Lv2Plugin, CentsAreFromTheExactNoteNotAWholeHertzMark)
{
    // E2 is 82.407 Hz: 0.3 Hz above it is +6.3 cents (from a whole-hertz 82 Hz
    // it would be +14.8).
    constexpr double e2 = 82.4068892282175;
    HostedInstance tuner (host, 48000);
    feed (tuner, test::sine (e2 + 0.3, 48000, 4.0, 0.3));
    expectOnlySounding (tuner, 0, e2 + 0.3);
    EXPECT_NEAR (shown (tuner, 0).cents, 1200.0 * std::log2 ((e2 + 0.3) / e2), 0.05);
}

TEST_F (Lv2Plugin, ReadingsGoBackToZeroWhenTheStringStops)
{
    HostedInstance tuner (host, 48000);
    auto signal = test::sine (110.3, 48000, 3.0, 0.3);
    signal.resize (signal.size() * 2, 0.0f); // then three seconds of silence
    feed (tuner, signal);
    for (int s = 0; s < numStrings; ++s)
    {
        SCOPED_TRACE (stringNames[s]);
        EXPECT_EQ (shown (tuner, s).sounding, 0.0f);
        EXPECT_EQ (shown (tuner, s).hz, 0.0f);
        EXPECT_EQ (shown (tuner, s).cents, 0.0f);
    }
}

TEST_F (Lv2Plugin, TwoInstancesKeepTheirOwnReadings)
{
    HostedInstance a2 (host, 48000), g3 (host, 48000);
    const auto toneA2 = test::sine (110.3, 48000, 4.0, 0.3);
    const auto toneG3 = test::sine (196.4, 48000, 4.0, 0.3);
    std::vector<float> outA2 (toneA2.size()), outG3 (toneG3.size());

    // Interleaved block by block, each instance with its own block sizes.
    size_t posA2 = 0, posG3 = 0;
    for (size_t k = 0; posA2 < toneA2.size() || posG3 < toneG3.size(); ++k)
    {
        const auto nA2 = (uint32_t) std::min<size_t> (blockSizes[k % std::size (blockSizes)], toneA2.size() - posA2);
        const auto nG3 = (uint32_t) std::min<size_t> (blockSizes[(k + 5) % std::size (blockSizes)], toneG3.size() - posG3);
        if (nA2 > 0)
            a2.run (toneA2.data() + posA2, outA2.data() + posA2, nA2);
        if (nG3 > 0)
            g3.run (toneG3.data() + posG3, outG3.data() + posG3, nG3);
        posA2 += nA2;
        posG3 += nG3;
    }

    expectOnlySounding (a2, 1, 110.3);
    expectOnlySounding (g3, 3, 196.4);
    EXPECT_NEAR (shown (g3, 3).cents, 1200.0 * std::log2 (196.4 / 195.99771799087463), 0.05);
}

TEST_F (Lv2Plugin, RunNeverAllocatesWhileTheControlsChange)
{
    // Long enough for a string to sound through a hundred passes and more, as a
    // player tunes in a session: any container that grows now and then shows here.
    HostedInstance tuner (host, 44100);
    const auto tone = test::sine (110.3, 44100, 60.0, 0.3);
    std::vector<float> out (tone.size());

    // Every control is moved while audio runs, each setting held for many frames:
    // the tunings with the longest names and the most flats, A4 at both ends, a capo
    // beyond what stays readable, and a pitch at which Open C cannot be read at all.
    struct Step
    {
        float mode, threshold, hum, mute, tuning, a4, capo, enabled;
    };
    const Step steps[] = { { 0, 20, 0, 0, 0, 440, 0, 1 },  { 1, 30, 1, 0, 2, 400, 3, 1 }, { 1, 10, 2, 1, 1, 480, 7, 0 },
                           { 0, 20, 0, 0, 12, 400, 0, 1 }, { 1, 25, 0, 1, 7, 442, 2, 0 }, { 0, 20, 2, 0, 3, 439.95f, 5, 1 },
                           { 0, 20, 0, 0, 0, 440, 0, 0 },  { 0, 20, 0, 0, 0, 440, 0, 1 } };
    const size_t perStep = tone.size() / std::size (steps) + 1;

    long allocations = 0;
    size_t k = 0;
    for (size_t pos = 0; pos < tone.size(); ++k)
    {
        const auto& step = steps[pos / perStep];
        tuner.control ("threshold_mode") = step.mode;
        tuner.control ("threshold") = step.threshold;
        tuner.control ("hum") = step.hum;
        tuner.control ("mute") = step.mute;
        tuner.control ("tuning") = step.tuning;
        tuner.control ("a4") = step.a4;
        tuner.control ("capo") = step.capo;
        tuner.control ("enabled") = step.enabled; // the host's bypass, and back
        const auto n = (uint32_t) std::min<size_t> (blockSizes[k % std::size (blockSizes)], tone.size() - pos);
        allocations += test::countAllocations ([&] { tuner.run (tone.data() + pos, out.data() + pos, n); });
        pos += n;
    }
    EXPECT_EQ (allocations, 0);
    expectOnlySounding (tuner, 1, 110.3); // back in adaptive mode, unmuted, reading again
}

TEST_F (Lv2Plugin, BypassPassesTheInputReadsNothingAndStartsOverAfter)
{
    HostedInstance tuner (host, 48000);
    tuner.control ("mute") = 1;
    feed (tuner, test::sine (110.3, 48000, 3.0, 0.3));
    expectOnlySounding (tuner, 1, 110.3);

    // Bypassed by the host: the input passes, muted or not, and D3 played
    // meanwhile is not read.
    tuner.control ("enabled") = 0;
    const auto d3 = test::sine (147.1, 48000, 3.0, 0.3);
    const auto out = feed (tuner, d3);
    EXPECT_TRUE (out == d3) << "the input passes unchanged while bypassed";
    for (int s = 0; s < numStrings; ++s)
    {
        SCOPED_TRACE (stringNames[s]);
        EXPECT_EQ (shown (tuner, s).sounding, 0.0f);
        EXPECT_EQ (shown (tuner, s).hz, 0.0f);
        EXPECT_EQ (shown (tuner, s).cents, 0.0f);
    }
    EXPECT_EQ (tuner.control ("note_number"), lv2::noNoteNumber);
    EXPECT_EQ (tuner.control ("note_hz"), lv2::noNoteHz);

    // Enabled again, with D3 still playing: muted again, and A2, heard before
    // the bypass, shows in no pass after it (not even in the frame it was cut off in).
    tuner.control ("enabled") = 1;
    std::vector<float> muted (512, -1.0f);
    for (size_t pos = 0; pos + muted.size() <= d3.size(); pos += muted.size())
    {
        tuner.run (d3.data() + pos, muted.data(), (uint32_t) muted.size());
        ASSERT_EQ (shown (tuner, 1).sounding, 0.0f) << "at sample " << pos;
        ASSERT_TRUE (std::all_of (muted.begin(), muted.end(), [] (float v) { return v == 0.0f; }));
    }
    expectOnlySounding (tuner, 2, 147.1);
}

TEST_F (Lv2Plugin, MuteSilencesTheOutputAlsoInPlace)
{
    HostedInstance tuner (host, 48000);
    tuner.control ("mute") = 1;
    const auto tone = test::sine (110.3, 48000, 4.0, 0.3);
    const auto out = feed (tuner, tone);
    EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float v) { return v == 0.0f; }));
    expectOnlySounding (tuner, 1, 110.3); // the input is still read

    // Hosts may hand the same buffer for input and output.
    auto buffer = test::sine (110.3, 48000, 0.5, 0.3);
    const auto original = buffer;
    tuner.control ("mute") = 0;
    tuner.run (buffer.data(), buffer.data(), 4096);
    EXPECT_TRUE (std::equal (buffer.begin(), buffer.begin() + 4096, original.begin()));
    tuner.control ("mute") = 1;
    tuner.run (buffer.data() + 4096, buffer.data() + 4096, 4096);
    EXPECT_TRUE (std::all_of (buffer.begin() + 4096, buffer.begin() + 8192, [] (float v) { return v == 0.0f; }));
}

TEST_F (Lv2Plugin, HumFilterChoiceRemovesTheChosenMainsOnly)
{
    // 50 Hz mains hum: its 2nd harmonic (100 Hz) lies in A2's range, its 3rd
    // (150 Hz) in D3's. Only the 50 Hz filter removes both.
    struct Case
    {
        float hum;
        bool humHeard;
    };
    for (const auto c : { Case { 0, true }, Case { 1, false }, Case { 2, true } })
    {
        SCOPED_TRACE ("hum control " + std::to_string (c.hum));
        HostedInstance tuner (host, 48000);
        tuner.control ("hum") = c.hum;
        feed (tuner, test::hum (50, 48000, 4.0, -12));
        EXPECT_EQ (shown (tuner, 1).sounding, c.humHeard ? 1.0f : 0.0f);
        EXPECT_EQ (shown (tuner, 2).sounding, c.humHeard ? 1.0f : 0.0f);
        if (c.humHeard)
        {
            EXPECT_NEAR (shown (tuner, 1).hz, 100.0, 0.051);
            EXPECT_NEAR (shown (tuner, 2).hz, 150.0, 0.051);
        }
    }
}

TEST_F (Lv2Plugin, FixedThresholdDecidesWhatSounds)
{
    // A quiet A2 (-40 dBFS): its strongest filter's power lies between the two thresholds.
    struct Case
    {
        float thresholdDb;
        bool sounds;
    };
    for (const auto c : { Case { 20, false }, Case { -10, true } })
    {
        SCOPED_TRACE ("threshold " + std::to_string (c.thresholdDb) + " dB");
        HostedInstance tuner (host, 48000);
        tuner.control ("threshold_mode") = 1;
        tuner.control ("threshold") = c.thresholdDb;
        feed (tuner, test::sine (110.3, 48000, 2.0, test::fromDbfs (-40)));
        EXPECT_EQ (shown (tuner, 1).sounding, c.sounds ? 1.0f : 0.0f);
    }
}

/** What an instance did with a signal: its output and the readings it ended with. */
struct Outcome
{
    std::vector<float> out, readings;
    bool operator== (const Outcome& o) const { return out == o.out && readings == o.readings; }
    bool operator!= (const Outcome& o) const { return ! (*this == o); }
};

/** A control input's range and default as the Turtle declares them (what a host reads). */
struct Declared
{
    float minimum, maximum, defaultValue;
};

class Lv2PluginControls : public Lv2Plugin
{
protected:
    Declared declared (const char* symbol)
    {
        const uint32_t n = lilv_plugin_get_num_ports (host.getPlugin());
        std::vector<float> minimum (n), maximum (n), defaults (n);
        lilv_plugin_get_port_ranges_float (host.getPlugin(), minimum.data(), maximum.data(), defaults.data());
        const auto i = host.portIndex (symbol);
        return { minimum[i], maximum[i], defaults[i] };
    }

    /** One instance run over `signal` with `others` set and then `symbol` set to `value`. */
    Outcome outcome (const std::vector<float>& signal, const std::vector<std::pair<const char*, float>>& others, const char* symbol,
                     float value)
    {
        HostedInstance tuner (host, 48000);
        for (auto [other, v] : others)
            tuner.control (other) = v;
        tuner.control (symbol) = value;
        Outcome o;
        o.out = feed (tuner, signal);
        for (int s = 0; s < numStrings; ++s)
            for (auto reading : { "sounding", "hz", "cents" })
                o.readings.push_back (tuner.control (symbolOf (s, reading).c_str()));
        for (auto noteOutput : { "note_hz", "note_cents", "note_number" })
            o.readings.push_back (tuner.control (noteOutput));
        return o;
    }
};

TEST_F (Lv2PluginControls, EveryControlInputIsHeldToItsDeclaredRangeAndNonFiniteValuesToItsDefault)
{
    // Per control input, a signal and the other controls set so that its value
    // shows in the outcome; a control without a row here is checked on the
    // first row's signal with every other control at its default.
    const auto quietA2 = test::sine (110.3, 48000, 2.0, test::fromDbfs (-40));
    // Powers of about 10 dB (A2) and 30 dB (D3): the default fixed threshold
    // (20 dB) shows D3 alone; 0 dB would show both, and no threshold at all neither.
    auto twoStrings = test::sine (110.3, 48000, 2.0, test::fromDbfs (-27));
    test::mixInto (twoStrings, test::sine (147.1, 48000, 2.0, test::fromDbfs (-7)));
    const auto mains60 = test::hum (60, 48000, 2.0, -12); // 120 Hz lies in A2's range
    struct Row
    {
        const char* symbol;
        const std::vector<float>& signal;
        std::vector<std::pair<const char*, float>> others;
    };
    const Row rows[] = {
        { "mute", quietA2, {} },
        { "threshold_mode", quietA2, {} },
        { "threshold", twoStrings, { { "threshold_mode", 1.0f } } },
        { "hum", mains60, {} }, // hum alone: a note (60 Hz) without the notch, nothing with it
    };
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();

    for (const auto& port : lv2::controlInputs)
    {
        SCOPED_TRACE (port.symbol);
        const auto* row =
            std::find_if (std::begin (rows), std::end (rows), [&] (const Row& r) { return r.symbol == std::string (port.symbol); });
        const auto& signal = row != std::end (rows) ? row->signal : quietA2;
        const auto others = row != std::end (rows) ? row->others : std::vector<std::pair<const char*, float>> {};
        const auto range = declared (port.symbol);
        const auto at = [&] (float value) { return outcome (signal, others, port.symbol, value); };

        const auto atDefault = at (range.defaultValue), atMinimum = at (range.minimum), atMaximum = at (range.maximum);
        if (row != std::end (rows))
        {
            ASSERT_TRUE (atMinimum != atDefault || atMaximum != atDefault) << "the row's signal does not show the control";
        }
        const std::pair<float, const Outcome&> cases[] = {
            { nan, atDefault },    { -nan, atDefault },
            { inf, atDefault },    { -inf, atDefault },
            { 1e30f, atMaximum },  { range.maximum + 1.0f, atMaximum },
            { -1e30f, atMinimum }, { range.minimum - 1.0f, atMinimum },
        };
        for (const auto& [value, expected] : cases)
            EXPECT_TRUE (at (value) == expected) << "sent " << value;
    }
}

TEST_F (Lv2PluginControls, AFixedThresholdFarBelowItsRangeLightsNoStringInSilence)
{
    HostedInstance tuner (host, 48000);
    tuner.control ("threshold_mode") = 1;
    tuner.control ("threshold") = -1e30f; // a power threshold of 0 would be reached by silence itself
    feed (tuner, std::vector<float> (48000 * 2, 0.0f));
    for (int s = 0; s < numStrings; ++s)
    {
        SCOPED_TRACE (stringNames[s]);
        EXPECT_EQ (shown (tuner, s).sounding, 0.0f);
        EXPECT_EQ (shown (tuner, s).hz, 0.0f);
    }
}

TEST_F (Lv2Plugin, UnsupportedRateSaysSoInTheHostsLogAndReadsNothing)
{
    HostedInstance tuner (host, 22050);
    ASSERT_EQ (host.logged.size(), 1u);
    EXPECT_NE (host.logged[0].find (LV2_LOG__Error), std::string::npos) << host.logged[0];
    EXPECT_NE (host.logged[0].find ("22050 Hz"), std::string::npos) << host.logged[0];

    const auto tone = test::sine (110.3, 22050, 4.0, 0.3);
    const auto out = feed (tuner, tone);
    for (int s = 0; s < numStrings; ++s)
    {
        EXPECT_EQ (shown (tuner, s).sounding, 0.0f);
        EXPECT_EQ (shown (tuner, s).hz, 0.0f);
    }
    EXPECT_TRUE (out == tone) << "the audio still passes through";

    tuner.control ("mute") = 1;
    const auto muted = feed (tuner, test::sine (110.3, 22050, 0.5, 0.3));
    EXPECT_TRUE (std::all_of (muted.begin(), muted.end(), [] (float v) { return v == 0.0f; })) << "\"Mute output\" mutes all the same";
}

TEST_F (Lv2Plugin, RatesWithinOneToleranceOfASupportedRateAreReadAndOthersRefusedInOneLine)
{
    // The same tolerance on both sides of a supported rate (a host that measures
    // its clock reports 47999.99 as readily as 48000.5); a refused rate is named
    // as the host gave it, never rounded onto a supported one.
    struct Case
    {
        double rate;
        const char* logged; // nullptr: read, nothing logged
    };
    const Case
        cases[] = {
            { 47999.99, nullptr },   { 48000.5, nullptr },      { 96001.5, nullptr },
            { 44099.5, nullptr },    { 47998.9, "47998.9 Hz" }, { 48001.2, "48001.2 Hz" },
            { 8000.2, "8000.2 Hz" }, { 22050, "22050 Hz" },     { 96002.25, "96002.25 Hz" }, // six digits would say 96002.2
        };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.rate) + " Hz");
        LilvHost ownHost (CORVANE_LV2_BUNDLE, lv2::pluginUri); // its own log
        HostedInstance tuner (ownHost, c.rate);
        feed (tuner, test::sine (110.3, c.rate, 3.0, 0.3));
        if (c.logged == nullptr)
        {
            EXPECT_TRUE (ownHost.logged.empty()) << ownHost.logged[0];
            expectOnlySounding (tuner, 1, 110.3);
            continue;
        }
        ASSERT_EQ (ownHost.logged.size(), 1u);
        const auto& line = ownHost.logged[0];
        EXPECT_NE (line.find (c.logged), std::string::npos) << line;
        EXPECT_EQ (std::count (line.begin(), line.end(), '\n'), 1) << line;
        EXPECT_EQ (shown (tuner, 1).sounding, 0.0f);
    }
}

TEST_F (Lv2Plugin, HostRestoresTheSettingsItSaved)
{
    // The host's session file: the state lilv writes from an instance, read back
    // into a new instance in a new session.
    std::string session;
    {
        HostedInstance tuner (host, 48000);
        tuner.control ("mute") = 1;
        tuner.control ("threshold_mode") = 1;
        tuner.control ("threshold") = 33;
        tuner.control ("hum") = 2;
        tuner.control ("tuning") = 3;
        tuner.control ("a4") = 442;
        tuner.control ("capo") = 2;
        LilvState* state = lilv_state_new_from_instance (host.getPlugin(), tuner.get(), &host.map, nullptr, nullptr, nullptr, nullptr,
                                                         HostedInstance::portValue, &tuner, 0, nullptr);
        char* text = lilv_state_to_string (host.getWorld(), &host.map, &host.unmap, state, "urn:corvane:test:session", nullptr);
        session = text;
        lilv_free (text);
        lilv_state_free (state);
    }
    EXPECT_NE (session.find ("threshold_mode"), std::string::npos) << session;

    HostedInstance restored (host, 48000);
    LilvState* state = lilv_state_new_from_string (host.getWorld(), &host.map, session.c_str());
    ASSERT_NE (state, nullptr);
    lilv_state_restore (state, restored.get(), HostedInstance::setPortValue, &restored, 0, nullptr);
    lilv_state_free (state);

    EXPECT_EQ (restored.control ("mute"), 1.0f);
    EXPECT_EQ (restored.control ("threshold_mode"), 1.0f);
    EXPECT_EQ (restored.control ("threshold"), 33.0f);
    EXPECT_EQ (restored.control ("hum"), 2.0f);
    EXPECT_EQ (restored.control ("tuning"), 3.0f);
    EXPECT_EQ (restored.control ("a4"), 442.0f);
    EXPECT_EQ (restored.control ("capo"), 2.0f);
    const auto out = feed (restored, test::sine (110.3, 48000, 1.0, 0.3));
    EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float v) { return v == 0.0f; })) << "restored muted";
}

TEST_F (Lv2Plugin, ReadsAgainRightAfterABurstOfHugeValues)
{
    // With the hum notch on, 290 samples of +3.4e38 then 95 of -3.4e38 between two
    // stretches of A2; a second of A2 after the burst (three passes) is enough.
    HostedInstance tuner (host, 48000);
    tuner.control ("hum") = 1;
    auto signal = test::sine (110.3, 48000, 2.0, 0.3);
    signal.insert (signal.end(), 290, 3.4e38f);
    signal.insert (signal.end(), 95, -3.4e38f);
    const auto after = test::sine (110.3, 48000, 1.0, 0.3);
    signal.insert (signal.end(), after.begin(), after.end());
    feed (tuner, signal);
    expectOnlySounding (tuner, 1, 110.3);
}

TEST_F (Lv2Plugin, RestartForgetsEverythingHeardBefore)
{
    // A restarted instance reads exactly as a new one, block by block: before the
    // restart, loud 50 Hz hum (whose 150 Hz line the notch holds in its state)
    // and a plucked D3, cut off mid-frame.
    const auto readingsAfterEachBlock = [] (HostedInstance& p, const std::vector<float>& signal) {
        std::vector<float> shownValues;
        std::vector<float> out (signal.size());
        size_t k = 0;
        for (size_t pos = 0; pos < signal.size(); ++k)
        {
            const auto n = (uint32_t) std::min<size_t> (blockSizes[k % std::size (blockSizes)], signal.size() - pos);
            p.run (signal.data() + pos, out.data() + pos, n);
            pos += n;
            for (int s = 0; s < numStrings; ++s)
            {
                shownValues.push_back (shown (p, s).sounding);
                shownValues.push_back (shown (p, s).hz);
            }
        }
        return shownValues;
    };

    auto before = test::hum (50, 48000, 2.5, -3);
    test::mixInto (before, test::pluck (146.6, 48000, 2.5, 0.5));
    before.resize (before.size() - 3000);
    auto after = test::sine (110.3, 48000, 2.0, test::fromDbfs (-50));
    test::mixInto (after, test::pinkNoise (48000, 2.0, -70));

    HostedInstance restarted (host, 48000), fresh (host, 48000);
    restarted.control ("hum") = fresh.control ("hum") = 1;
    feed (restarted, before, 5);
    restarted.restart();

    const auto expected = readingsAfterEachBlock (fresh, after);
    EXPECT_EQ (readingsAfterEachBlock (restarted, after), expected);
    EXPECT_EQ (shown (fresh, 1).sounding, 1.0f) << "the quiet A2 is read";
}

/** A port's property as lilv reads it from the bundle, as hosts see it. */
class PortFacts
{
public:
    PortFacts (LilvHost& h, const char* symbol)
        : host (h),
          port (lilv_plugin_get_port_by_index (h.getPlugin(), h.portIndex (symbol)))
    {}

    bool has (const char* propertyUri) const
    {
        LilvNode* p = lilv_new_uri (host.getWorld(), propertyUri);
        const bool yes = lilv_port_has_property (host.getPlugin(), port, p);
        lilv_node_free (p);
        return yes;
    }

    /** The unit's URI, empty without one. */
    std::string unit() const
    {
        LilvNode* unitPredicate = lilv_new_uri (host.getWorld(), "http://lv2plug.in/ns/extensions/units#unit");
        LilvNodes* units = lilv_port_get_value (host.getPlugin(), port, unitPredicate);
        lilv_node_free (unitPredicate);
        std::string uri = units != nullptr && lilv_nodes_size (units) == 1 ? lilv_node_as_uri (lilv_nodes_get_first (units)) : "";
        lilv_nodes_free (units);
        return uri;
    }

    struct Range
    {
        float defaultValue, minimum, maximum;
    };
    Range range() const
    {
        LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
        lilv_port_get_range (host.getPlugin(), port, &def, &min, &max);
        const Range r { lilv_node_as_float (def), lilv_node_as_float (min), lilv_node_as_float (max) };
        lilv_node_free (def);
        lilv_node_free (min);
        lilv_node_free (max);
        return r;
    }

    /** The enumeration's labels by value. */
    std::map<float, std::string> choices() const
    {
        std::map<float, std::string> labels;
        LilvScalePoints* points = lilv_port_get_scale_points (host.getPlugin(), port);
        LILV_FOREACH (scale_points, i, points)
        {
            const LilvScalePoint* point = lilv_scale_points_get (points, i);
            labels[lilv_node_as_float (lilv_scale_point_get_value (point))] = lilv_node_as_string (lilv_scale_point_get_label (point));
        }
        lilv_scale_points_free (points);
        return labels;
    }

private:
    LilvHost& host;
    const LilvPort* port;
};

constexpr const char* unitsHz = "http://lv2plug.in/ns/extensions/units#hz";
constexpr const char* unitsCent = "http://lv2plug.in/ns/extensions/units#cent";

TEST_F (Lv2Plugin, TuningPortsAreDescribedForHosts)
{
    // The tuning: one labelled value per preset, in the program's order.
    PortFacts tuning (host, "tuning");
    EXPECT_TRUE (tuning.has (LV2_CORE__enumeration));
    EXPECT_TRUE (tuning.has (LV2_CORE__integer));
    const auto& presets = tuningPresets();
    const auto labels = tuning.choices();
    ASSERT_EQ (labels.size(), presets.size());
    for (size_t i = 0; i < presets.size(); ++i)
        EXPECT_EQ (labels.at ((float) i), presets[i].name);
    EXPECT_EQ (tuning.range().defaultValue, 0.0f); // Standard
    EXPECT_EQ (tuning.range().maximum, (float) presets.size() - 1);

    struct Expected
    {
        const char* symbol;
        float defaultValue, minimum, maximum;
        const char* unit;
        bool integer;
    };
    const Expected expected[] = {
        { "a4", 440, 400, 480, unitsHz, false },
        { "capo", 0, 0, 7, "", true },
        { "note_hz", 0, 0, lv2::noteHighestHz, unitsHz, false },
        { "note_cents", 0, -50, 50, unitsCent, false },
        { "note_number", -1, -1, 127, "http://lv2plug.in/ns/extensions/units#midiNote", true },
    };
    for (const auto& e : expected)
    {
        SCOPED_TRACE (e.symbol);
        PortFacts port (host, e.symbol);
        EXPECT_EQ (port.range().defaultValue, e.defaultValue);
        EXPECT_EQ (port.range().minimum, e.minimum);
        EXPECT_EQ (port.range().maximum, e.maximum);
        EXPECT_EQ (port.unit(), e.unit);
        EXPECT_EQ (port.has (LV2_CORE__integer), e.integer);
    }

    // Every frequency reads in hertz and every offset in cents.
    for (int s = 0; s < numStrings; ++s)
    {
        SCOPED_TRACE (stringNames[s]);
        EXPECT_EQ (PortFacts (host, symbolOf (s, "hz").c_str()).unit(), unitsHz);
        EXPECT_EQ (PortFacts (host, symbolOf (s, "cents").c_str()).unit(), unitsCent);
    }
}

TEST_F (Lv2Plugin, DeclaredRangesHoldEveryValueTheOutputsSend)
{
    // A string's candidates reach from 13 Hz below to 12 Hz above its target, and
    // a target lies within the readable range: the extremes are at its ends, in
    // cents at the lowest target (where a hertz is the most cents).
    const double lowest = readable::lowestTargetHz, highest = readable::highestTargetHz;
    const double lowestCents = 1200.0 * std::log2 ((lowest + (double) gridLowestOffsetHz) / lowest);
    const double highestCents = 1200.0 * std::log2 ((lowest + (double) gridHighestOffsetHz) / lowest);
    for (int s = 0; s < numStrings; ++s)
    {
        SCOPED_TRACE (stringNames[s]);
        const auto hz = PortFacts (host, symbolOf (s, "hz").c_str()).range();
        const auto cents = PortFacts (host, symbolOf (s, "cents").c_str()).range();
        EXPECT_LE (hz.minimum, 0.0f);
        EXPECT_GE (hz.maximum, highest + (double) gridHighestOffsetHz);
        EXPECT_LE (cents.minimum, lowestCents);
        EXPECT_GE (cents.maximum, highestCents);
    }

    // The single note reads up to E6, which at the highest reference pitch lies
    // at 1438.4 Hz; its cents from the nearest note stay within half a semitone.
    const auto noteHz = PortFacts (host, "note_hz").range();
    EXPECT_GE (noteHz.maximum, (double) noteFrequency (88, highestA4Hz));
    EXPECT_LE (PortFacts (host, "note_number").range().minimum, lv2::noNoteNumber);

    // And as sent: E6 and E6 20 cents sharp (the highest note read), and B1 17
    // cents sharp at A4 = 480 Hz, read as single notes, lie inside the ranges,
    // their cents too.
    struct Case
    {
        float a4;
        MidiNote note;
        double cents;
    };
    for (const auto c : { Case { 440, 88, 0 }, Case { 440, 88, 20 }, Case { 480, 35, 17 } })
    {
        const double hz = (double) noteFrequency (c.note, c.a4) * std::pow (2.0, c.cents / 1200);
        SCOPED_TRACE (hz);
        HostedInstance tuner (host, 48000);
        tuner.control ("a4") = c.a4;
        feed (tuner, test::sine (hz, 48000, 3.0, 0.3));
        ASSERT_EQ (tuner.control ("note_number"), (float) c.note) << "the note is read";
        EXPECT_NEAR (tuner.control ("note_hz"), hz, hz * 0.002);
        EXPECT_LE (tuner.control ("note_hz"), noteHz.maximum);
        EXPECT_NEAR (tuner.control ("note_cents"), c.cents, 1.0);
    }
}

TEST_F (Lv2Plugin, DescriptionNamesLicenceMaintainerGroupsAndBypass)
{
    LilvWorld* world = host.getWorld();
    const LilvPlugin* plugin = host.getPlugin();
    LilvNode* author = lilv_plugin_get_author_name (plugin);
    ASSERT_NE (author, nullptr) << "hosts show the maker as unknown";
    EXPECT_STREQ (lilv_node_as_string (author), "Corvane developers");
    lilv_node_free (author);

    LilvNode* license = lilv_new_uri (world, "http://usefulinc.com/ns/doap#license");
    LilvNodes* licenses = lilv_plugin_get_value (plugin, license);
    ASSERT_NE (licenses, nullptr);
    ASSERT_EQ (lilv_nodes_size (licenses), 1u);
    EXPECT_STREQ (lilv_node_as_uri (lilv_nodes_get_first (licenses)), "http://spdx.org/licenses/GPL-3.0-or-later");
    lilv_nodes_free (licenses);
    lilv_node_free (license);

    // The bypass: the `enabled` port carries lv2:enabled, so hosts drive it.
    LilvNode* inputPort = lilv_new_uri (world, LV2_CORE__InputPort);
    LilvNode* enabled = lilv_new_uri (world, LV2_CORE_PREFIX "enabled");
    const LilvPort* bypass = lilv_plugin_get_port_by_designation (plugin, inputPort, enabled);
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (lilv_port_get_index (plugin, bypass), host.portIndex ("enabled"));
    EXPECT_TRUE (PortFacts (host, "enabled").has (LV2_CORE__toggled));
    EXPECT_EQ (PortFacts (host, "enabled").range().defaultValue, 1.0f);
    lilv_node_free (enabled);
    lilv_node_free (inputPort);

    // Each port in its group: the settings, each string's three readings, the note's.
    LilvNode* groupPredicate = lilv_new_uri (world, "http://lv2plug.in/ns/ext/port-groups#group");
    LilvNode* symbolPredicate = lilv_new_uri (world, LV2_CORE__symbol);
    const auto groupOf = [&] (const std::string& symbol) -> std::string {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, host.portIndex (symbol.c_str()));
        LilvNode* group = lilv_port_get (plugin, port, groupPredicate);
        if (group == nullptr)
            return "";
        LilvNode* groupSymbol = lilv_world_get (world, group, symbolPredicate, nullptr);
        std::string name = groupSymbol != nullptr ? lilv_node_as_string (groupSymbol) : "(a group without a symbol)";
        lilv_node_free (groupSymbol);
        lilv_node_free (group);
        return name;
    };
    for (const auto* symbol : { "mute", "threshold_mode", "threshold", "hum", "tuning", "a4", "capo" })
        EXPECT_EQ (groupOf (symbol), "settings") << symbol;
    EXPECT_EQ (groupOf ("enabled"), "");
    for (int s = 0; s < numStrings; ++s)
        for (const auto* reading : { "sounding", "hz", "cents" })
            EXPECT_EQ (groupOf (symbolOf (s, reading)), symbolOf (s, reading).substr (0, 2)) << symbolOf (s, reading);
    for (const auto* symbol : { "note_hz", "note_cents", "note_number" })
        EXPECT_EQ (groupOf (symbol), "note") << symbol;
    lilv_node_free (symbolPredicate);
    lilv_node_free (groupPredicate);
}

TEST_F (Lv2Plugin, TuningA4AndCapoSetTheStringsTargets)
{
    // The string a tone lights and its cents come from the tuning the ports chose:
    // A2 at A4 = 442 Hz is 110.5 Hz, so 110.3 Hz is 3.1 cents flat.
    const auto presetIndex = [] (const char* name) {
        const auto& presets = tuningPresets();
        for (size_t i = 0; i < presets.size(); ++i)
            if (std::string (presets[i].name) == name)
                return (float) i;
        throw std::runtime_error (std::string ("no preset ") + name);
    };
    // Tones lie on the 0.1 Hz grid around the target, so the reading is exact.
    struct Case
    {
        const char* tuning;
        float a4, capo;
        int string;
        MidiNote target; // the note the string is read against,
        double targetA4; // at this reference,
        double offsetHz; // and the tone's distance from it
    };
    const Case cases[] = {
        { "Standard", 442, 0, 1, 45, 442, -0.2 },       // A2 at 442 Hz is 110.5 Hz: 110.3 Hz reads -3.1 cents
        { "Standard", 440, 0, 1, 45, 440, 0.3 },        // A2 at 440 Hz
        { "Drop D", 440, 0, 0, 38, 440, 0.3 },          // the low string is D2
        { "DADGAD", 440, 2, 1, 47, 440, -0.4 },         // capo 2: A2 sounds as B2
        { "DADGAD", 440, 7, 1, 48, 440, 0.3 },          // capo 7 would lift D4 past F4: fret 3 is the highest readable
        { "Standard", 440, 7, 1, 46, 440, 0.3 },        // with E4 on top, fret 1
        { "Open C", 400, 0, 1, 45, 440, 0.3 },          // C2 at 400 Hz (59.5 Hz) cannot be read: standard tuning stays
        { "Half step down", 480, 1, 1, 45, 480, -0.3 }, // Ab2 one fret up is A2, at 480 Hz 120 Hz
        { "Standard", 441.5, 0, 1, 45, 441.5, -0.2 },   // half a hertz: A2 is 110.375 Hz
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.tuning) + ", A4 " + std::to_string (c.a4) + ", capo " + std::to_string (c.capo));
        HostedInstance tuner (host, 48000);
        tuner.control ("tuning") = presetIndex (c.tuning);
        tuner.control ("a4") = c.a4;
        tuner.control ("capo") = c.capo;
        const double target = (double) noteFrequency (c.target, c.targetA4);
        feed (tuner, test::sine (target + c.offsetHz, 48000, 4.0, 0.3));
        expectOnlySounding (tuner, c.string, target + c.offsetHz);
        EXPECT_NEAR (shown (tuner, c.string).cents, 1200.0 * std::log2 ((target + c.offsetHz) / target), 0.05);
    }
}

TEST_F (Lv2Plugin, TuningChangedWhileAudioRunsAppliesFromThatBlock)
{
    // One instance retuned mid-stream, as a host automates the ports: the readings
    // follow the new targets without a new instance or a restart.
    HostedInstance tuner (host, 48000);
    feed (tuner, test::sine (110.3, 48000, 3.0, 0.3));
    EXPECT_NEAR (shown (tuner, 1).cents, 4.7, 0.05);

    tuner.control ("a4") = 442;
    feed (tuner, test::sine (110.3, 48000, 3.0, 0.3), 5);
    expectOnlySounding (tuner, 1, 110.3);
    EXPECT_NEAR (shown (tuner, 1).cents, -3.1, 0.05);

    tuner.control ("tuning") = 7; // DADGAD, with a capo at 2: A2 sounds as B2 (124.03 Hz at 442)
    tuner.control ("capo") = 2;
    const double b2 = (double) noteFrequency (47, 442);
    feed (tuner, test::sine (b2 + 0.3, 48000, 3.0, 0.3), 3);
    expectOnlySounding (tuner, 1, b2 + 0.3);
    EXPECT_NEAR (shown (tuner, 1).cents, 1200.0 * std::log2 ((b2 + 0.3) / b2), 0.05);
}

TEST_F (Lv2Plugin, NoteOutputsSayNoneWhileNoSingleNoteIsRead)
{
    // Silence, then a strum of all six strings: neither is one clear note. The
    // outputs start from what a host may leave in them.
    HostedInstance tuner (host, 48000);
    for (const char* symbol : { "note_hz", "note_cents", "note_number" })
        tuner.control (symbol) = 99;
    std::vector<float> signal (48000 * 2, 0.0f);
    std::vector<float> strum (48000 * 3, 0.0f);
    for (int s = 0; s < numStrings; ++s)
    {
        const auto string = test::sine ((double) Tuning {}.targetHz (s) + 0.2, 48000, 3.0, 0.1);
        std::transform (strum.begin(), strum.end(), string.begin(), strum.begin(), std::plus<float>());
    }
    signal.insert (signal.end(), strum.begin(), strum.end());
    for (size_t pos = 0; pos < signal.size(); pos += 4096)
    {
        std::vector<float> block (signal.begin() + (long) pos, signal.begin() + (long) std::min (pos + 4096, signal.size()));
        tuner.run (block.data(), block.data(), (uint32_t) block.size());
        SCOPED_TRACE ("at sample " + std::to_string (pos));
        ASSERT_EQ (tuner.control ("note_hz"), 0.0f);
        ASSERT_EQ (tuner.control ("note_cents"), 0.0f);
        ASSERT_EQ (tuner.control ("note_number"), -1.0f);
    }
}

TEST_F (Lv2Plugin, DropoutsLightNoOtherString)
{
    // A host that misses a deadline hands a block of zeros in the middle of a tone
    // (jalv on a loaded JACK server does). The hole's edges spread A2 over E2's
    // filters: before the plug-in held the passes that saw a hole, E2 lit beside A2
    // in up to one block in twelve with these holes.
    struct Case
    {
        int holeSamples, everySamples;
    };
    for (const auto c : { Case { 256, 24000 }, Case { 512, 24000 }, Case { 512, 48000 }, Case { 1024, 12000 } })
    {
        SCOPED_TRACE (std::to_string (c.holeSamples) + " zeros every " + std::to_string (c.everySamples) + " samples");
        HostedInstance tuner (host, 48000);
        auto tone = test::sine (110.3, 48000, 12.0, 0.275);
        for (size_t start = (size_t) c.everySamples; start + (size_t) c.holeSamples < tone.size(); start += (size_t) c.everySamples)
            std::fill (tone.begin() + (long) start, tone.begin() + (long) start + c.holeSamples, 0.0f);

        std::vector<float> out (512);
        int othersLit = 0, a2Read = 0;
        for (size_t pos = 0; pos + 512 <= tone.size(); pos += 512)
        {
            tuner.run (tone.data() + pos, out.data(), 512);
            a2Read += shown (tuner, 1).sounding == 1.0f;
            for (int s = 0; s < numStrings; ++s)
                othersLit += s != 1 && shown (tuner, s).sounding != 0.0f;
        }
        EXPECT_EQ (othersLit, 0);
        EXPECT_GT (a2Read, (int) (tone.size() / 512) * 9 / 10) << "A2 is read through the holes";
        expectOnlySounding (tuner, 1, 110.3);
    }
}
} // namespace

namespace
{
/** The single-note outputs of an instance. */
struct NoteShown
{
    float hz, cents, number;
};

NoteShown noteShown (HostedInstance& p)
{
    return { p.control ("note_hz"), p.control ("note_cents"), p.control ("note_number") };
}
} // namespace

TEST_F (Lv2Plugin, AThresholdMovedMidStreamInFixedModeDecidesFromThenOn)
{
    // One instance, the threshold automated by the host while a quiet A2
    // (about 10 dB) sounds on: above it, below it, above it again.
    HostedInstance tuner (host, 48000);
    tuner.control ("threshold_mode") = 1;
    const auto quietA2 = test::sine (110.3, 48000, 2.0, test::fromDbfs (-40));
    for (const auto& [thresholdDb, sounds] : { std::pair { 20.0f, false }, std::pair { -10.0f, true }, std::pair { 20.0f, false } })
    {
        SCOPED_TRACE ("threshold " + std::to_string (thresholdDb) + " dB");
        tuner.control ("threshold") = thresholdDb;
        feed (tuner, quietA2, 3);
        EXPECT_EQ (shown (tuner, 1).sounding, sounds ? 1.0f : 0.0f);
    }
}

TEST_F (Lv2Plugin, ARetuneShowsNoReadingOfTheOldTuningInTheNextBlock)
{
    // A2 at 110.3 Hz reads +4.7 c at A4 = 440. Retuned to 442 mid-stream, the
    // very next block must not still say +4.7 c: the readings start over and
    // come back against 442 (-3.1 c).
    HostedInstance tuner (host, 48000);
    const auto tone = test::sine (110.3, 48000, 6.0, 0.3);
    const size_t half = tone.size() / 2;
    std::vector<float> out (tone.size());
    for (size_t pos = 0; pos < half; pos += 512)
        tuner.run (tone.data() + pos, out.data() + pos, 512);
    ASSERT_NEAR (shown (tuner, 1).cents, 4.7, 0.05);

    tuner.control ("a4") = 442;
    size_t pos = half;
    for (int block = 0; pos + 512 <= tone.size(); ++block, pos += 512)
    {
        tuner.run (tone.data() + pos, out.data() + pos, 512);
        const auto a2 = shown (tuner, 1);
        SCOPED_TRACE ("block " + std::to_string (block) + " after the retune");
        ASSERT_FALSE (a2.sounding == 1.0f && std::fabs (a2.cents - 4.7f) < 1.0f) << "a reading of the old tuning";
    }
    EXPECT_NEAR (shown (tuner, 1).cents, -3.1, 0.05);
}

TEST_F (Lv2Plugin, TheNoteOutputsReadTheNoteAndStartOverAtActivation)
{
    // D#4 3 cents sharp (311.67 Hz): note 63, +3 c; a restart by the host
    // (deactivate, activate) clears them to "no note" at once.
    HostedInstance tuner (host, 48000);
    const double dSharp4 = (double) noteFrequency (63, 440) * std::pow (2.0, 3.0 / 1200);
    feed (tuner, test::sine (dSharp4, 48000, 3.0, 0.3));
    const auto read = noteShown (tuner);
    EXPECT_EQ (read.number, 63.0f);
    EXPECT_NEAR (read.cents, 3.0, 0.2);
    EXPECT_NEAR (read.hz, dSharp4, 0.05);

    tuner.restart();
    std::vector<float> silence (64, 0.0f);
    tuner.run (silence.data(), silence.data(), (uint32_t) silence.size());
    const auto after = noteShown (tuner);
    EXPECT_EQ (after.hz, 0.0f);
    EXPECT_EQ (after.cents, 0.0f);
    EXPECT_EQ (after.number, -1.0f);
}

TEST_F (Lv2Plugin, AnUnconnectedReferencePitchReadsAs440)
{
    // A host may leave a control input unconnected: its declared default holds
    // (A2 at 110.3 Hz then reads +4.7 c, as against 440 Hz).
    HostedInstance tuner (host, 48000);
    tuner.control ("a4") = 442; // never seen: the port is let go below
    lilv_instance_connect_port (tuner.get(), host.portIndex ("a4"), nullptr);
    feed (tuner, test::sine (110.3, 48000, 3.0, 0.3));
    expectOnlySounding (tuner, 1, 110.3);
    EXPECT_NEAR (shown (tuner, 1).cents, 4.7, 0.05);
}
