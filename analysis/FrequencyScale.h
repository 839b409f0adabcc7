#pragma once

#include <cmath>

namespace corvane
{

/** The tuner picture's size in pixels: a frequency axis across, arrows up. */
struct TunerPictureSize
{
    static constexpr int width = 770;
    static constexpr int height = 200;
};

/** The frequency range the picture shows on a first start, and the ends the
    range can take (the highest at the usual analysis rate of 882 Hz). */
struct ShownRange
{
    static constexpr int defaultLowestHz = 69;
    static constexpr int defaultHighestHz = 343;
    static constexpr int lowestHzFloor = 1;
    static constexpr int highestHzCeiling = 441;
};

/** The quantities that tie frequencies, FFT bins and display columns together. */
struct FrequencyScale
{
    static constexpr int pictureWidth = TunerPictureSize::width;

    int lowestShownHz = ShownRange::defaultLowestHz;
    int highestShownHz = ShownRange::defaultHighestHz;
    long double pixelsPerHz = (long double) pictureWidth / (long double) (ShownRange::defaultHighestHz - ShownRange::defaultLowestHz);

    // The names below are kept from the tuner's first version and say less than
    // they hold: read the comments.
    long double hzPerBin = 0; // analysis rate / fftSize: a bin's width in Hz, and passes per second
    float binsPerHz = 0;      // NOT bins per Hz: seconds per frame (1 / hzPerBin)
    float twoHzPerBin = 0;    // NOT Hz: passes in two seconds, whole (for fading)
    int lowestShownBin = 0;
    int highestShownBin = 0;
    float pixelsPerBin = 0;

    /** The length of one analysis frame in seconds: what binsPerHz holds, by its meaning. */
    float secondsPerFrame() const noexcept { return binsPerHz; }

    void updatePixelsPerHz() { pixelsPerHz = (long double) pictureWidth / (long double) (highestShownHz - lowestShownHz); }

    /** Bin-derived values for a frame length at an analysis rate. */
    void updateBins (double analysisRate, int fftSize)
    {
        hzPerBin = (long double) analysisRate / (long double) fftSize;
        binsPerHz = (float) (1.0L / hzPerBin);
        updateShownBins();
        twoHzPerBin = truncf (2.0f / binsPerHz);
    }

    void updateShownBins()
    {
        if (hzPerBin == 0)
            return;
        lowestShownBin = (int) roundl ((long double) lowestShownHz / hzPerBin);
        highestShownBin = (int) roundl ((long double) highestShownHz / hzPerBin);
        pixelsPerBin = (float) ((long double) pictureWidth / (long double) (highestShownBin - lowestShownBin));
    }
};

} // namespace corvane
