#pragma once

#include <complex>
#include <vector>

namespace corvane
{

/** What sounds around one partial of a clear note. */
struct PartialSplit
{
    bool looked = false;  // the resolver ran for this string in this pass
    double ownHz = 0;     // a component of its own beside the note's partial (a string played with the note); 0: none
    double partialHz = 0; // the note's partial as found
};

/**
    Tells a string played together with a lower note from that note's partial
    when the two lie a few cents apart (D3 tuned 10 cents off the second partial
    of D2, both plucked at once). In a 0.34 s frame the two are closer than a
    bin: the banks show one peak between them, pulled toward the stronger, and a
    lone partial looks the same as the pair.

    Over a longer stretch of the single-note input (up to `longestSeconds`) the
    band around the partial is shifted to 0 Hz, low-passed and decimated to
    `1 / stepSeconds`, and modelled as two damped tones by linear prediction.
    Two tones a few cents apart are told apart by the model well below the
    width of a bin. The one nearer the note's expected partial (n times its
    fundamental, found the same way as one tone) is the partial; the other is a
    string of its own when it is not much weaker, stands apart from the partial
    and is not an artefact of an ill-conditioned fit (two nearly equal tones of
    opposite sign).

    configure() allocates; everything else allocates nothing. Plain C++.
*/
class PartialResolver
{
public:
    static constexpr double kernelSeconds = 0.15;  // Blackman low-pass: other partials 20 Hz away are 58 dB down
    static constexpr double stepSeconds = 0.025;   // decimated to 40 Hz: the band is +-20 Hz around the partial
    static constexpr double longestSeconds = 0.6;  // the stretch the model fits (a peg turn is followed within it)
    static constexpr double shortestSeconds = 0.3; // less tells two tones 10 cents apart from one too poorly
    /** A second tone counts as a string of its own from this share of the partial's amplitude (-18 dB). */
    static constexpr double ownShare = 0.125;
    /** Closer than this to the partial the two are one tone to the model. */
    static constexpr double mergedCents = 1.5;
    /** One tone further than this from where the partial must lie (n times the
        note's fundamental) is the string's own: the partial is too weak to be
        found beside it. */
    static constexpr double ownToneCents = 2.0;
    /** A component further than this from the partial is no partner of it. */
    static constexpr double farthestCents = 40.0;

    void configure (double sampleRate);
    double getSampleRate() const { return rate; }
    /** The samples the longest stretch holds. */
    int longestLength() const { return longest; }

    /** The frequency of the one tone within 20 Hz of `hz` in `samples` (`length` of
        them, oldest first), or 0 when the stretch is too short or silent; its
        RMS level in `level` when given. */
    double single (const float* samples, int length, double hz, double* level = nullptr) noexcept;

    /** The share (0..1) of the power of the latest `kernelSeconds` of `samples`
        that lies within the low-pass's band around `hz` (1 for a lone tone at
        `hz`, about 0 where nothing sounds at `hz`). */
    double share (const float* samples, int length, double hz) const noexcept;
    /** The samples share() reads. */
    int shareLength() const { return kernelLength; }

    /** The two tones around `expectedPartialHz` (the note's n-th partial as its
        fundamental gives it). */
    PartialSplit split (const float* samples, int length, double expectedPartialHz) noexcept;

private:
    /** Fills `series` with the band around `hz` (shifted to 0 Hz), from the first
        point where the note has set in; returns its length. */
    int baseband (const float* samples, int length, double hz) noexcept;
    double hzOfPole (std::complex<double> pole, double centreHz) const noexcept;

    double rate = 0;
    int kernelLength = 0, step = 1, longest = 0, shortest = 0;
    std::vector<double> kernel;
    std::vector<std::complex<double>> series;
    std::vector<std::complex<double>> shifted; // the stretch shifted to 0 Hz, before the low-pass
};

} // namespace corvane
