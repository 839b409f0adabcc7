// The tuner picture, checked pixel by pixel for a few fixed states.

#include "engine/TunerAnalysis.h"
#include "analysis/TunerPicture.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace
{
struct PictureFixture
{
    PictureFixture()
    {
        analysis.setSampleRate (48000); // 750 Hz analysis, order 8: bins 24 .. 117
        picture.buildStringLabels (analysis.scale, analysis.evaluator.stringStates);
        magnitudes.assign (512, 0.0);
    }

    StringState& string (int i) { return analysis.evaluator.stringStates[(size_t) i]; }

    void detect (int i, long double offset)
    {
        auto& s = string (i);
        s.detected = true;
        s.meanOffset = offset;
        s.indicatorX = (double) (float) ((string (i).targetHz + offset - 69) * analysis.scale.pixelsPerHz);
    }

    void draw (DisplaySwitches show = {})
    {
        picture.draw (show, analysis.scale, magnitudes.data(), analysis.signalPath.readyBins(), analysis.evaluator.stringStates);
    }

    /** A pixel in the middle of string i's indicator shaft. */
    juce::Colour shaftPixel (int i)
    {
        const float fh = picture.getLabelFontHeight();
        const float footY = 196.0f - 3.0f - fh;
        const float midY = 3.0f + fh + 0.5f * (196.0f - 2.0f * (3.0f + fh));
        const float xL = picture.getStringLabels()[(size_t) i].x;
        const float x = xL + 0.25f * ((float) string (i).indicatorX - xL);
        const float y = footY + 0.25f * (midY - footY);
        return image.getPixelAt (juce::roundToInt (x), juce::roundToInt (y));
    }

    juce::Image image { juce::Image::ARGB, 770, 200, true };
    TunerPicture picture { image };
    TunerAnalysis analysis;
    std::vector<double> magnitudes;
};

bool isWhite (juce::Colour c)
{
    return c.getRed() == 255 && c.getGreen() == 255 && c.getBlue() == 255;
}
} // namespace

TEST (TunerPicture, ColoursIndicatorsFromGreenToRedByOffset)
{
    struct Case
    {
        long double offset;
        juce::uint8 r, g;
    };
    for (auto c : { Case { 0, 0, 128 }, Case { 13, 247, 11 }, Case { -13, 247, 11 }, Case { 0.3L, 5, 125 } })
    {
        EXPECT_EQ (TunerPicture::indicatorColour (c.offset), juce::Colour (c.r, c.g, (juce::uint8) 0)) << (double) c.offset;

        PictureFixture f;
        f.detect (3, c.offset);
        f.draw();
        EXPECT_EQ (f.shaftPixel (3), juce::Colour (c.r, c.g, (juce::uint8) 0)) << (double) c.offset;
        EXPECT_TRUE (f.string (3).indicatorShown);
    }
}

TEST (TunerPicture, NeverDetectedStringsDrawNothingAndDetectedOnesFadeOut)
{
    PictureFixture f;
    f.detect (1, 2.0L);
    f.draw();
    ASSERT_FALSE (isWhite (f.shaftPixel (1)));
    for (int i : { 0, 2, 3, 4, 5 })
        EXPECT_TRUE (isWhite (f.shaftPixel (i))) << "string " << i;

    // Undetected from now on: the arrow fades over twoHzPerBin (5) passes.
    f.string (1).detected = false;
    float lastAlpha = 1.0f;
    for (int pass = 0; pass < 4; ++pass)
    {
        f.draw();
        const auto c = f.shaftPixel (1);
        const float whiteness = c.getGreen() / 255.0f; // fades towards white
        EXPECT_GT (whiteness, 1.0f - lastAlpha) << "pass " << pass;
        lastAlpha = 1.0f - whiteness;
    }
    f.draw();
    f.draw();
    EXPECT_TRUE (isWhite (f.shaftPixel (1)));
}

TEST (TunerPicture, AnOvertoneIsDrawnDimmedToThePartialAndALiveArrowGivesWayToIt)
{
    PictureFixture f;
    f.detect (4, 0.5); // B3 live first
    f.draw();
    ASSERT_FALSE (isWhite (f.shaftPixel (4)));

    // Then its reading is E2's 3rd partial: a dimmed grey arrow to 246.9 Hz, no fade.
    auto& b3 = f.string (4);
    b3.detected = false;
    b3.overtoneOf = 0;
    b3.best.frequency = 246.9L;
    f.string (0).best.frequency = 82.3L;
    f.detect (0, 0.3);
    b3.indicatorX = (double) ((246.9L - 69) * f.analysis.scale.pixelsPerHz); // where the shaft helper looks
    f.draw();
    const auto dimmed = f.shaftPixel (4);
    EXPECT_FALSE (isWhite (dimmed));
    EXPECT_EQ (dimmed.getRed(), dimmed.getGreen()) << "grey, not a coloured reading";
    EXPECT_EQ (dimmed.getGreen(), dimmed.getBlue());
    EXPECT_GT (dimmed.getRed(), 128) << "dimmed over the white picture";
    EXPECT_FALSE (b3.indicatorShown);

    // Once it is no overtone and not detected, nothing fades in its place.
    b3.overtoneOf = -1;
    f.draw();
    EXPECT_TRUE (isWhite (f.shaftPixel (4)));
}

TEST (TunerPicture, OffTuneValuesHaveOneDecimalAndASign)
{
    EXPECT_EQ (TunerPicture::offTuneNumber (0.25L), "+0.3");
    EXPECT_EQ (TunerPicture::offTuneNumber (0.0L), "0.0");
    EXPECT_EQ (TunerPicture::offTuneNumber (-1.04L), "-1.0");
    EXPECT_EQ (TunerPicture::offTuneNumber (3.0L), "+3.0");
    EXPECT_EQ (TunerPicture::offTuneNumber (-0.04L), "0.0");
}

TEST (TunerPicture, DrawsTheFftCurveAndTheVisibleHumMarks)
{
    PictureFixture f;
    f.magnitudes[60] = 1000.0; // the only non-zero bin in the shown range
    DisplaySwitches show;
    show.spectrumEnabled = true;
    show.showIndicators = false;
    show.showSpectrum = false;
    for (int pass = 0; pass < 5; ++pass) // the scale is the mean of five passes
        f.draw (show);

    const auto& s = f.analysis.scale;
    ASSERT_EQ (s.lowestShownBin, 24);
    ASSERT_EQ (s.highestShownBin, 117);
    const int peakX = juce::roundToInt ((60 - 24) * s.pixelsPerBin);
    EXPECT_EQ (f.image.getPixelAt (peakX, 1).getBrightness() < 0.5f, true) << "the peak reaches the top";
    EXPECT_TRUE (isWhite (f.image.getPixelAt (peakX + 20, 100)));
    EXPECT_LT (f.image.getPixelAt (peakX + 20, 196).getBrightness(), 0.9f) << "the zero line";

    // Hum marks: 100, 120, 150 and 180 Hz are inside 69 .. 343 Hz, 50 and 60 Hz left of it.
    const auto isOrangeish = [] (juce::Colour c) { return c.getRed() == 255 && c.getBlue() < 200 && c.getGreen() >= 0xa5; };
    for (int hz : { 100, 120, 150, 180 })
    {
        const int x = (int) (float) (s.pixelsPerHz * (hz - 69)); // a 1-pixel mark at a fractional column
        EXPECT_TRUE (isOrangeish (f.image.getPixelAt (x, 60)) || isOrangeish (f.image.getPixelAt (x + 1, 60))) << hz;
        EXPECT_TRUE (isWhite (f.image.getPixelAt (x + 3, 60))) << hz;
    }
    EXPECT_LT ((double) (s.pixelsPerHz * (60 - 69)), 0.0);
}

TEST (TunerPicture, BarsAndThresholdsShareOneScale)
{
    PictureFixture f;
    auto& bins = f.analysis.signalPath.readyBins();
    for (auto& b : bins)
        b.power = 1.0L;
    bins[100].power = 50.0L;
    for (auto& st : f.analysis.evaluator.stringStates)
        st.threshold = 100.0L; // larger than every bar: it sets the scale

    DisplaySwitches show;
    show.showIndicators = false;
    show.showThreshold = true;
    f.draw (show);

    // Threshold 100 reaches the top (row 0); the 50 bar reaches half way up.
    const float x = f.picture.getStringLabels()[0].x;
    EXPECT_EQ (f.image.getPixelAt ((int) x, 0), juce::Colours::blue);
    const int barX = (int) bins[100].xPosition + 1;
    EXPECT_EQ (f.image.getPixelAt (barX, 196 - 96), juce::Colours::violet);
    EXPECT_TRUE (isWhite (f.image.getPixelAt (barX, 196 - 100)));
}

TEST (TunerPicture, ThresholdScaleShrinksAtOnceAndRecoversOnlyEvery15Seconds)
{
    PictureFixture f;
    auto fakeNow = std::chrono::steady_clock::time_point {};
    f.picture.clock = [&] { return fakeNow; };

    DisplaySwitches show;
    show.showIndicators = false;
    show.showThreshold = true;
    const int markX = (int) f.picture.getStringLabels()[0].x;
    const auto topMarkRow = [&] {
        for (int y = 0; y < 200; ++y)
            if (f.image.getPixelAt (markX, y) == juce::Colours::blue)
                return y;
        return -1;
    };
    const auto drawWithThreshold = [&] (long double t) {
        for (auto& st : f.analysis.evaluator.stringStates)
            st.threshold = t;
        f.image.clear (f.image.getBounds(), juce::Colours::white);
        f.draw (show);
    };

    drawWithThreshold (100.0L); // the scale fits 100: its mark is at the top
    EXPECT_EQ (topMarkRow(), 0);

    fakeNow += std::chrono::seconds (14);
    drawWithThreshold (25.0L); // the scale keeps fitting 100: a quarter of the way up
    EXPECT_EQ (topMarkRow(), 196 - 49);

    fakeNow += std::chrono::milliseconds (1001); // 15.001 s since the first pass: reset after this one
    drawWithThreshold (25.0L);
    EXPECT_EQ (topMarkRow(), 196 - 49);
    drawWithThreshold (25.0L); // rescaled to fit 25
    EXPECT_EQ (topMarkRow(), 0);
}

TEST (TunerPicture, WritesTheOffTuneValueUnderTheArrowOnlyWithTheOptionOn)
{
    // The row of texts under the indicators: with the option on, the off-tune
    // number centred under the string's mark and " Hz" after it; with it off,
    // the string's name centred there. Both in the indicator's colour.
    struct Case
    {
        int string;
        long double offset;
        const char* number;
    };
    for (auto c : { Case { 0, 0.3L, "+0.3" }, Case { 3, -1.04L, "-1.0" }, Case { 5, 2.0L, "+2.0" } })
    {
        SCOPED_TRACE (c.number);
        PictureFixture f;
        f.detect (c.string, c.offset);
        const float markX = f.picture.getStringLabels()[(size_t) c.string].x;

        const auto textRow = [&] (const juce::String& text, const juce::String& centredPart, juce::Colour colour = {}) {
            juce::Image expected (juce::Image::ARGB, 770, 200, true);
            juce::Graphics g (expected);
            g.fillAll (juce::Colours::white);
            g.setColour (colour.isTransparent() ? TunerPicture::indicatorColour (c.offset) : colour);
            const int x = std::max (0, (int) (markX - 0.5f * g.getCurrentFont().getStringWidthFloat (centredPart)));
            g.drawSingleLineText (text, x, 196, juce::Justification::left);
            return expected;
        };
        // Below the foot of the arrow only the text is drawn.
        const int firstRow = (int) std::ceil (196.0f - 3.0f - f.picture.getLabelFontHeight()) + 2;
        const auto differingPixels = [firstRow] (const juce::Image& a, const juce::Image& b) {
            int differing = 0;
            for (int y = firstRow; y < 200; ++y)
                for (int x = 0; x < 770; ++x)
                    differing += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
            return differing;
        };

        const auto withValue = textRow (juce::String (c.number) + " Hz", c.number);
        const auto withName = textRow (stringNames[c.string], stringNames[c.string]);
        ASSERT_GT (differingPixels (withValue, withName), 20); // the two texts can be told apart

        DisplaySwitches show;
        show.showSpectrum = false;
        show.showStringsOffTuneValues = true;
        f.draw (show);
        EXPECT_EQ (differingPixels (f.image, withValue), 0);

        show.showStringsOffTuneValues = false;
        f.draw (show);
        EXPECT_EQ (differingPixels (f.image, withName), 0);

        // In cents the cents are written, with or without the option, in the cents colour.
        const auto& s = f.string (c.string);
        const auto cents = centsFrom (s.targetHz, s.targetHz + c.offset);
        const auto centsText = TunerPicture::centsText (cents);
        show.offTuneInCents = true;
        show.inTuneCents = 2.0;
        f.draw (show);
        EXPECT_EQ (differingPixels (f.image, textRow (centsText, centsText, TunerPicture::indicatorColourCents (cents, 2.0))), 0)
            << centsText;
    }
}

TEST (TunerPicture, CentsReadOutWithOneDecimalAndShadeFromGreenBeyondTheToleranceToRedAt50)
{
    EXPECT_EQ (TunerPicture::centsText (3.24L), "+3.2 c");
    EXPECT_EQ (TunerPicture::centsText (-9.46L), "-9.5 c");
    EXPECT_EQ (TunerPicture::centsText (0.04L), "0.0 c");
    struct Case
    {
        long double cents;
        double tolerance;
        juce::uint8 r, g;
    };
    for (auto c : { Case { 0, 2, 0, 128 }, Case { -2, 2, 0, 128 }, Case { 1.9L, 1, 5, 126 }, Case { 26, 2, 128, 64 },
                    Case { -50, 2, 255, 0 }, Case { 80, 2, 255, 0 }, Case { 10, 10, 0, 128 } })
        EXPECT_EQ (TunerPicture::indicatorColourCents (c.cents, c.tolerance), juce::Colour (c.r, c.g, (juce::uint8) 0))
            << (double) c.cents << " c within " << c.tolerance;
}
