#pragma once

#include <cmath>

namespace corvane
{

/** The quantities that tie frequencies, FFT bins and display columns together.
    The tuner picture is 770 pixels wide. */
struct FrequencyScale
{
    static constexpr int pictureWidth = 770;

    int lowestShownHz = 69;
    int highestShownHz = 343;
    long double pixelsPerHz = 770.0L / 274.0L;

    long double hzPerBin = 0;   // analysis rate / fftSize; also passes per second
    float binsPerHz = 0;        // seconds per frame
    float twoHzPerBin = 0;      // passes in two seconds (for fading)
    int lowestShownBin = 0;
    int highestShownBin = 0;
    float pixelsPerBin = 0;

    void updatePixelsPerHz()
    {
        pixelsPerHz = (long double) pictureWidth / (long double) (highestShownHz - lowestShownHz);
    }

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
