#pragma once

#include "FftFactory.h"

#include <memory>
#include <vector>

namespace corvane
{

/**
    What the whole input holds in the analysed band, for the adaptive rule: the
    rule otherwise compares a string only with the loudest string of the moment,
    so when the note played lies in no string's grid (a high note, a string tuned
    far off) a remnant of it could be "the loudest string" and light one.

    Each frame's windowed samples are transformed (zero-padded to twice their
    length, so a peak is found within a quarter bin) into the power spectrum the
    Goertzel filters sample: a candidate's power and a spectrum point's power are
    the same measure. A string's reading is a remnant when

    - it lies more than `floorRatio` (40 dB) under the strongest component of the
      band, or
    - it sits on a side lobe of a stronger component outside its main lobe: no
      more than `sideLobeMargin` over what the Hann window leaks from that
      component to that distance. (A note a few bins above E4's grid, F4 at
      349 Hz, leaks its first side lobe, 32 dB down, into E4's grid at 340 Hz.)

    configure() allocates (message thread, under the analysis lock); measure()
    and the questions allocate nothing. Plain C++.
*/
class InputFloor
{
public:
    static constexpr double floorRatio = 1.0e-4;  // 40 dB
    static constexpr double sideLobeMargin = 4.0; // 6 dB over the window's leakage
    static constexpr double mainLobeBins = 2.0;   // the Hann window's main lobe half-width
    static constexpr double lowestBandHz = 40.0;  // under every grid, over the band-pass's DC stop

    /** Sizes the transform for frames of 2^order samples. */
    void configure (int frameOrder);

    /** Measures one frame of `frameLength` windowed samples at `analysisRate`
        (frameLength must be the configured one). */
    void measure (const double* windowedFrame, int frameLength, double analysisRate) noexcept;

    /** Power of the strongest component between lowestBandHz and half the analysis rate. */
    double strongest() const noexcept { return strongestPower; }

    /** A reading at `hz` with `power` is a remnant of something else in the input. */
    bool isRemnant (double hz, double power) const noexcept;

    /** How much of a component's power the Hann window leaks `bins` bins away
        (the envelope of its side lobes; 1 inside the main lobe). */
    static double hannLeakage (double bins) noexcept;

private:
    FftFactory factory;
    std::unique_ptr<AbstractFFT<double>> transform;
    std::vector<double> spectrum;          // 2 * points, interleaved complex
    std::vector<double> peakHz, peakPower; // local maxima of the band, strongest first not required
    int points = 0, peaks = 0;
    double binHz = 0; // one bin of the frame (not of the padded transform)
    double strongestPower = 0;
};

} // namespace corvane
