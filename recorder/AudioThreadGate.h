#pragma once

#include <atomic>
#include <thread>

namespace corvane
{

/**
    Lets the message thread take away something that the audio thread uses and
    know for certain when the audio thread has left it, while the audio thread
    itself never waits.

    The audio side enters through an Entry: it increments `inside`, then looks at
    `openFlag`; when the gate is closed it decrements again and stays out. The
    owner's close() clears `openFlag`, then spins until `inside` is 0. All four
    operations are sequentially consistent, so of an Entry that overlaps a
    close() either the Entry sees the gate closed (and stays out) or close()
    sees its count (and waits until it has left). Once close() returns nobody is
    inside and nobody gets in until open(); what the gate guards may then be
    freed or replaced. An Entry holds the gate for a few instructions only, so
    the spin is short.

    close() must not be called from inside an Entry (it would wait for itself).
*/
class AudioThreadGate
{
public:
    class Entry
    {
    public:
        explicit Entry (AudioThreadGate& g) noexcept
            : gate (g)
        {
            gate.inside.fetch_add (1);
            entered = gate.openFlag.load();
            if (! entered)
                gate.inside.fetch_sub (1);
        }

        ~Entry()
        {
            if (entered)
                gate.inside.fetch_sub (1);
        }

        explicit operator bool() const noexcept { return entered; }

        Entry (const Entry&) = delete;
        Entry& operator= (const Entry&) = delete;

    private:
        AudioThreadGate& gate;
        bool entered = false;
    };

    /** Lets Entries in. Whatever was set up before this call is visible to them. */
    void open() noexcept { openFlag.store (true); }

    /** Keeps new Entries out and returns once none is inside. */
    void close() noexcept
    {
        openFlag.store (false);
        while (inside.load() != 0)
            std::this_thread::yield();
    }

    bool isOpen() const noexcept { return openFlag.load(); }

private:
    std::atomic<bool> openFlag { false };
    std::atomic<int> inside { 0 };
};

} // namespace corvane
