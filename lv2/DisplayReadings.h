#pragma once

#include "analysis/GuitarStrings.h"
#include "analysis/Tuning.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace corvane::lv2
{

/** What the inline display draws: the plug-in's own readings of one moment, plain
    values only, so a copy is a snapshot and nothing allocates. */
struct DisplayReadings
{
    struct String
    {
        bool sounding = false;
        float cents = 0;   // from the string's note, meaningful while sounding
        MidiNote note = 0; // the note the string is tuned to (its label)
    };
    std::array<String, numStrings> strings {};
    bool notePresent = false; // one clear note sounds
    MidiNote note = -1;       // its nearest note
    float noteCents = 0;      // from that note
    bool flats = false;       // the tuning spells its notes with flats

    bool operator== (const DisplayReadings& other) const
    {
        for (size_t i = 0; i < strings.size(); ++i)
            if (strings[i].sounding != other.strings[i].sounding || strings[i].cents != other.strings[i].cents ||
                strings[i].note != other.strings[i].note)
                return false;
        return notePresent == other.notePresent && note == other.note && noteCents == other.noteCents && flats == other.flats;
    }
    bool operator!= (const DisplayReadings& other) const { return ! (*this == other); }
};

/**
    Hands the readings from run() (the audio thread) to the inline display's
    render() (the host's GUI thread) without either side waiting: a sequence lock.
    The writer makes the sequence odd, stores the words and makes it even again;
    the reader copies the words between two loads of the sequence and keeps the
    copy only when both loads are the same even number, i.e. no write overlapped.
    The words are atomics (relaxed), so a copy torn by a write is merely thrown
    away, never a data race; the fences order the words against the sequence.
    A reader that keeps losing to the writer gives up and keeps its last copy.
*/
class DisplayExchange
{
public:
    DisplayExchange()
    {
        const DisplayReadings nothing {};
        publish (nothing);
    }

    /** Audio thread. Never waits, never allocates. */
    void publish (const DisplayReadings& readings) noexcept
    {
        std::array<uint32_t, numWords> plain {};
        std::memcpy (plain.data(), &readings, sizeof (readings));
        const auto s = sequence.load (std::memory_order_relaxed);
        sequence.store (s + 1, std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_release);
        for (size_t i = 0; i < numWords; ++i)
            words[i].store (plain[i], std::memory_order_relaxed);
        sequence.store (s + 2, std::memory_order_release);
    }

    /** Any other thread. Returns false (leaving `readings` as it was) when every
        try overlapped a write. */
    bool read (DisplayReadings& readings) const noexcept
    {
        constexpr int tries = 8;
        for (int t = 0; t < tries; ++t)
        {
            const auto before = sequence.load (std::memory_order_acquire);
            if ((before & 1u) != 0)
                continue;
            std::array<uint32_t, numWords> plain {};
            for (size_t i = 0; i < numWords; ++i)
                plain[i] = words[i].load (std::memory_order_relaxed);
            std::atomic_thread_fence (std::memory_order_acquire);
            if (sequence.load (std::memory_order_relaxed) == before)
            {
                std::memcpy (static_cast<void*> (&readings), plain.data(), sizeof (readings)); // trivially copyable (asserted below)
                return true;
            }
        }
        return false;
    }

private:
    static_assert (std::is_trivially_copyable_v<DisplayReadings>, "copied word by word");
    static constexpr size_t numWords = (sizeof (DisplayReadings) + sizeof (uint32_t) - 1) / sizeof (uint32_t);
    std::atomic<uint32_t> sequence { 0 };
    std::array<std::atomic<uint32_t>, numWords> words {};
};

} // namespace corvane::lv2
