#pragma once

#include "GoertzelBank.h"

#include <array>
#include <vector>

namespace corvane
{

/**
    The adaptive detection rule. A string counts as sounding when its strongest
    candidate (1) is not the first or last of its grid, (2) has at least
    `floorRatio` times the string's noise floor and (3) is within `spreadRatio`
    of the strongest string of the same pass.

    A string's noise floor is the median, over its latest frames, of each frame's
    typical power away from that frame's strongest candidate: a tone's energy lies
    within the Hann window's main lobe, two bins either side of its peak, so what
    lies further out is background sound and leakage. The typical power is the
    median of those candidates scaled to a mean (see frameFloor).

    Plain C++, allocation-free per pass: the histories and the median's scratch
    space are sized when the window changes (message thread, under the engine's
    analysis lock).
*/
namespace adaptive
{
constexpr long double floorRatio = 40.0L;    // 16 dB above the floor
constexpr long double spreadRatio = 1000.0L; // within 30 dB of the strongest string
constexpr int minimumFloorFrames = 5;        // the median never looks at fewer frames
/** Nor at less time: short frames (orders 5 to 7) hold few independent values of
    background sound each, and a median over 5 of them swings enough to let noise
    through now and then; over 1.5 s it holds still. */
constexpr long double minimumFloorSeconds = 1.5L;
constexpr long double mainLobeBins = 2.0L; // Hann main lobe half-width

/** Until a string's floor history is full, its floor is the quietest frame floor
    held so far times this margin (8 dB): a median over a few frames would be
    taken from a pluck's own attack right after a start. */
constexpr long double coldStartMargin = 6.31L;

/** In a frame without a tone, a string also needs this much (10 dB) over the floor
    of its own frame: when the background steps up (silence turning into noise,
    noise 20 dB louder) the history still holds the quieter floors for a while,
    but the frame's own floor rose at once, and noise peaks stand only a few
    times above it. */
constexpr long double frameFloorRatio = 10.0L;
/** A frame holds a tone when some string stands this much (20 dB) over the floor
    of its own frame: then it is a pluck or a strum, whose partials and attack
    lift the floors of the strings around it, and the frame's floor asks nothing. */
constexpr long double tonalRatio = 100.0L;

/** Power used for the floor when fewer candidates than this lie outside the main
    lobe: frames short enough that the lobe covers (almost) the whole grid. */
constexpr int minimumFloorCandidates = 8;
constexpr int maxCandidates = 126; // one string's grid
constexpr long double ln2 = 0.693147180559945309417232121458176568L;

/**
    The typical power of one string's candidates (sorted by frequency) that lie
    more than `exclusionHz` from the strongest one, at `bestIndex`: their median
    divided by ln 2 (for background noise, whose filter powers are exponentially
    distributed, that is their mean; an overtone of another string leaking into
    one end of the grid moves it little).

    At short frames (orders 5 to 7, where two bins are 12 to 47 Hz and the grid
    spans 25 Hz) fewer than `minimumFloorCandidates` may lie that far out. The floor
    is then taken from the `minimumFloorCandidates` candidates farthest from the
    strongest: for background sound that is as good a floor as any, and a tone
    lifts it with its own main lobe, so a string only counts as sounding where the
    frame is long enough to tell its peak from its surroundings. Wrong arrows are
    worse for a player than none. `outsideLobe` (when given) tells which of the two
    the floor is.
*/
long double frameFloor (const GoertzelBin* bins, int count, int bestIndex, long double exclusionHz, bool* outsideLobe = nullptr) noexcept;

/** The latest per-frame floors of one string, in a ring of fixed size. */
class FloorHistory
{
public:
    /** Sizes the ring for `frames` frames and forgets what it held (allocates). */
    void reset (int frames);

    void push (long double floor) noexcept;

    /** The first floor after a reset, with the lowest floor to start from (the
        smaller of this string's and another string's floor of the same frame). */
    void pushFirst (long double floor, long double lowestToStartFrom) noexcept;

    /** Median of the held floors (upper median for an even count); 0 when empty.
        `scratch` must hold at least `capacity()` values. */
    long double median (std::vector<long double>& scratch) const noexcept;

    /** The floor the rule uses: the median once the history is full, until then
        the lowest floor seen since the reset with the cold-start margin. Frames
        too short to see past the main lobe (`outsideLobe` false: the floor comes
        from the tone's neighbours, which the tone lifts) keep the median. */
    long double floor (std::vector<long double>& scratch, bool outsideLobe = true) const noexcept;

    int capacity() const noexcept { return (int) values.size(); }
    int size() const noexcept { return count; }
    bool isFull() const noexcept { return count > 0 && count == capacity(); }

private:
    std::vector<long double> values;
    int next = 0;
    int count = 0;
    long double lowest = 0; // since the reset
};

/** The second-lowest of the six strings' frame floors of one frame: the first
    pass's starting floor for a string whose own frame holds a pluck's attack. */
long double secondLowest (std::array<long double, 6> floors) noexcept;

/** The power the rule asks of a string: max (floorRatio × floor, frameFloorRatio ×
    the floor of this frame, strongest ÷ spreadRatio). */
long double thresholdFor (long double floor, long double frameFloor, long double strongestPower) noexcept;

/** Conditions (1) to (3) together. */
bool sounds (long double power, int bestIndex, int candidates, long double threshold) noexcept;

} // namespace adaptive
} // namespace corvane
