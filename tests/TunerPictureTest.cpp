// The tuner picture, checked pixel by pixel for a few fixed states.

#include "engine/TunerAnalysis.h"
#include "analysis/TunerPicture.h"
#include "PictureReading.h"

#include <gtest/gtest.h>

#include <algorithm>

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

    /** String i `cents` off its target. */
    void detectCents (int i, double cents)
    {
        const auto target = string (i).targetHz;
        detect (i, target * (std::pow (2.0L, (long double) cents / 1200.0L) - 1.0L));
    }

    void draw (DisplaySwitches show = {}, const SingleNoteReading& note = {})
    {
        picture.draw (show, analysis.scale, magnitudes.data(), analysis.signalPath.readyBins(), analysis.evaluator.stringStates, note);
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

TEST (TunerPicture, ColoursReadingsByCentsInTheHzViewToo)
{
    // G3 (196 Hz): the arrow's colour follows its cents, not its hertz.
    struct Case
    {
        double cents;
        juce::Colour expected;
    };
    for (auto c : { Case { 0, TunerPicture::inTuneColour }, Case { -1.9, TunerPicture::inTuneColour },
                    Case { 2.5, TunerPicture::indicatorColour (2.5, 2.0) }, Case { -60, TunerPicture::fullRedColour } })
    {
        PictureFixture f;
        f.detectCents (3, c.cents);
        f.draw();
        EXPECT_EQ (f.shaftPixel (3), c.expected) << c.cents;
        EXPECT_TRUE (f.picture.isIndicatorLive (3));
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
    EXPECT_FALSE (f.picture.isIndicatorLive (4));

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
            const auto& st = f.string (c.string);
            g.setColour (colour.isTransparent() ? TunerPicture::indicatorColour (centsFrom (st.targetHz, st.targetHz + c.offset), 2.0)
                                                : colour);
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
    }
}

TEST (TunerPicture, CentsReadOutWithOneDecimalAndShadeFromGreenBeyondTheToleranceToRedAt50)
{
    EXPECT_EQ (TunerPicture::centsText (3.24L), "+3.2 c");
    EXPECT_EQ (TunerPicture::centsText (-9.46L), "-9.5 c");
    EXPECT_EQ (TunerPicture::centsText (0.04L), "0.0 c");
    // Green only within the tolerance; just beyond it orange, clearly not green;
    // then redder the further off, full red from 50 cents.
    const auto redness = [] (juce::Colour c) { return (int) c.getRed() - (int) c.getGreen(); };
    struct Case
    {
        double cents, tolerance;
        juce::Colour expected;
    };
    for (auto c : { Case { 0, 2, TunerPicture::inTuneColour }, Case { -2, 2, TunerPicture::inTuneColour },
                    Case { 10, 10, TunerPicture::inTuneColour }, Case { 2.01, 2, TunerPicture::offTuneColour },
                    Case { -50, 2, TunerPicture::fullRedColour }, Case { 80, 2, TunerPicture::fullRedColour } })
        EXPECT_EQ (TunerPicture::indicatorColour (c.cents, c.tolerance), c.expected) << c.cents << " c within " << c.tolerance;
    EXPECT_EQ (TunerPicture::inTuneColour, juce::Colour (0, 128, 0));
    EXPECT_GT (redness (TunerPicture::offTuneColour), 100) << "just out of tune is far from green";
    int last = redness (TunerPicture::indicatorColour (2.5, 2.0));
    for (double cents : { 5.0, 9.0, 20.0, 35.0, 49.0 })
    {
        const int now = redness (TunerPicture::indicatorColour (-cents, 2.0));
        EXPECT_GT (now, last) << cents;
        last = now;
    }
}

namespace
{
using test::classOf;
using test::ColourClass;
using test::keepPicture;
using test::needleIn;
using test::pixelsOfClass;

/** The strum a player meets: four strings audibly off, two in tune (cents, E2 .. E4). */
constexpr double strumCents[numStrings] = { -9, 9, -10, 8, 1, -1 };
constexpr ColourClass strumClasses[numStrings] = { ColourClass::offTune, ColourClass::offTune, ColourClass::offTune,
                                                   ColourClass::offTune, ColourClass::inTune,  ColourClass::inTune };

DisplaySwitches centsView()
{
    DisplaySwitches show;
    show.offTuneInCents = true;
    show.inTuneCents = 2.0;
    return show;
}

} // namespace

TEST (TunerPicture, AStrumWithStringsAFewCentsOffIsColouredByCentsInTheHzView)
{
    PictureFixture f;
    for (int i = 0; i < numStrings; ++i)
        f.detectCents (i, strumCents[i]);
    f.draw();
    keepPicture (f.image, "strum-hz");
    for (int i = 0; i < numStrings; ++i)
        EXPECT_EQ (classOf (f.shaftPixel (i)), strumClasses[i]) << f.string (i).name << " at " << strumCents[i] << " c";
}

TEST (TunerPicture, TheCentsViewPlacesEachStringsMarkFinelyAndColoursItByItsCents)
{
    using L = TunerPicture::CentsLayout;
    PictureFixture f;
    for (int i = 0; i < numStrings; ++i)
        f.detectCents (i, strumCents[i]);
    f.draw (centsView());
    keepPicture (f.image, "strum-cents");

    for (int i = 0; i < numStrings; ++i)
    {
        SCOPED_TRACE (f.string (i).name + " at " + std::to_string (strumCents[i]) + " c");
        const auto needle = needleIn (f.image, i);
        ASSERT_GE (needle.pixels, 2);
        EXPECT_EQ (needle.colour, strumClasses[i]);
        EXPECT_NEAR (needle.centre, L::markX (strumCents[i]), 1.0);
        EXPECT_EQ (needle.centre < L::scaleCentreX, strumCents[i] < 0) << "flat left of the target, sharp right";
        // The cents beside the row, in the reading's colour.
        const juce::Rectangle<int> number (L::numberLeft, L::rowTop (i), L::signRight - L::numberLeft, L::rowHeight);
        EXPECT_GT (pixelsOfClass (f.image, number, strumClasses[i]), 40);
    }
    // ±10 c span 150 px each way: a 2-cent error is 30 px from the target.
    EXPECT_NEAR (L::markX (2.0) - L::scaleCentreX, 30.0, 1e-3);

    // Moving strings by a few cents moves their marks that way and that far:
    // 15 px per cent within ±10 c, 3.75 px per cent beyond.
    struct Move
    {
        int string;
        double from, to, pixels;
    };
    for (auto m : { Move { 0, -9, -6, 45 }, Move { 3, 8, 12, 37.5 }, Move { 4, 1, -1, -30 }, Move { 2, -10, -30, -75 } })
    {
        SCOPED_TRACE ("string " + std::to_string (m.string) + " from " + std::to_string (m.from) + " to " + std::to_string (m.to));
        f.detectCents (m.string, m.from);
        f.draw (centsView());
        const float before = needleIn (f.image, m.string).centre;
        f.detectCents (m.string, m.to);
        f.draw (centsView());
        EXPECT_NEAR (needleIn (f.image, m.string).centre - before, m.pixels, 1.0);
    }
}

TEST (TunerPicture, FlatAndSharpMarksPointTheWayToTurnAndInTuneOnesDoNot)
{
    // Beside the needle, on the target's side, a head points the way to turn:
    // right for a flat string, left for a sharp one; an in-tune mark has none.
    using L = TunerPicture::CentsLayout;
    PictureFixture f;
    f.detectCents (0, -20);
    f.detectCents (1, 20);
    f.detectCents (2, 0.5);
    f.draw (centsView());
    const auto headPixels = [&] (int string, double cents, int side) {
        const int x = juce::roundToInt (L::markX (cents));
        const int y = L::rowTop (string) + L::rowHeight / 2;
        int n = 0;
        for (int dx = 4; dx <= 9; ++dx)
            for (int dy = -3; dy <= 3; ++dy)
                n += classOf (f.image.getPixelAt (x + side * dx, y + dy)) != ColourClass::none ? 1 : 0;
        return n;
    };
    EXPECT_GT (headPixels (0, -20, +1), 20) << "flat: a head towards the target";
    EXPECT_EQ (headPixels (0, -20, -1), 0) << "flat: nothing beyond the needle";
    EXPECT_GT (headPixels (1, 20, -1), 20) << "sharp: a head towards the target";
    EXPECT_EQ (headPixels (1, 20, +1), 0);
    EXPECT_LT (headPixels (2, 0.5, +1), 15) << "in tune: a plain bar";
}

TEST (TunerPicture, TheCentsViewKeepsReadingsBeyond50CentsAtTheScalesEndsAndShowsSilentAndOvertoneStringsWithoutAMark)
{
    using L = TunerPicture::CentsLayout;
    PictureFixture f;
    f.detectCents (0, -120);
    f.detectCents (5, 75);
    auto& b3 = f.string (4);
    b3.overtoneOf = 0;
    b3.best.frequency = 247.2L;
    f.string (0).best.frequency = 82.4L;
    f.draw (centsView());
    keepPicture (f.image, "cents-ends-and-overtone");

    EXPECT_NEAR (needleIn (f.image, 0).centre, L::markX (-CentsScale::shownCents), 1.0);
    EXPECT_NEAR (needleIn (f.image, 5).centre, L::markX (CentsScale::shownCents), 1.0);
    const auto greyPixels = [&] (juce::Rectangle<int> area) {
        int grey = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = f.image.getPixelAt (x, y);
                grey += c.getRed() < 235 && c.getRed() == c.getGreen() && c.getGreen() == c.getBlue() ? 1 : 0;
            }
        return grey;
    };
    for (int silent : { 1, 2, 3, 4 })
    {
        EXPECT_EQ (needleIn (f.image, silent).pixels, 0) << f.string (silent).name;
        // Its name is still there, in quiet grey.
        EXPECT_GT (greyPixels ({ 0, L::rowTop (silent), (int) L::markX (-CentsScale::shownCents) - 4, L::rowHeight }), 20)
            << f.string (silent).name;
    }
    // The overtone's row says whose overtone it is, in dimmed grey, where the cents would be.
    EXPECT_GT (greyPixels ({ L::numberLeft, L::rowTop (4), L::numberRight - L::numberLeft, L::rowHeight }), 20);
}

namespace
{
/** The text drawn as the single-note view draws it, alone on a white picture. */
juce::Image textAlone (const juce::String& text, juce::Colour colour, float height, juce::Rectangle<int> area, float minimumScale)
{
    juce::Image out (juce::Image::ARGB, 770, 200, true);
    juce::Graphics g (out);
    g.fillAll (juce::Colours::white);
    g.setColour (colour);
    g.setFont (juce::Font (height, juce::Font::bold));
    g.drawFittedText (text, area, juce::Justification::centred, 1, minimumScale);
    return out;
}

int differingPixelsIn (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return n;
}

/** The rows holding ink (a channel well below white) in an area: the drawn text's height. */
int inkHeight (const juce::Image& image, juce::Rectangle<int> area)
{
    int top = -1, bottom = -1;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto c = image.getPixelAt (x, y); std::min ({ c.getRed(), c.getGreen(), c.getBlue() }) < 128)
            {
                top = top < 0 ? y : top;
                bottom = y;
                break;
            }
    return top < 0 ? 0 : bottom - top + 1;
}
} // namespace

TEST (TunerPicture, ASingleNoteIsShownLargeWithItsStringAndTheWayToTurn)
{
    // D#4 played on the E4 string (one semitone flat), 3 cents sharp of D#4, in
    // a tuning spelled with flats: "Eb4", "+3.0 c", and the E4 string's line.
    PictureFixture f;
    SingleNoteReading note;
    note.present = true;
    note.hz = 311.65;
    note.nearest = 63;
    note.cents = 3.0;
    note.string = 5;
    note.stringCents = -97.0;
    note.clarity = 0.9;
    auto show = centsView();
    show.flatNoteNames = true;
    f.draw (show, note);
    keepPicture (f.image, "single-note");

    const juce::Rectangle<int> nameArea (6, 2, 250, 132), adviceArea (8, 140, 754, 56);
    const auto noteColour = TunerPicture::indicatorColour (3.0, 2.0);
    const auto stringColour = TunerPicture::indicatorColour (-97.0, 2.0);
    EXPECT_EQ (classOf (noteColour), ColourClass::offTune);
    EXPECT_EQ (stringColour, TunerPicture::fullRedColour);

    // The name, large: from a metre away letters of 70 px and more read at once.
    EXPECT_GE (inkHeight (f.image, nameArea), 70);
    EXPECT_EQ (differingPixelsIn (f.image, textAlone ("Eb4", noteColour, 110.0f, nameArea, 0.5f), nameArea), 0);
    EXPECT_GT (differingPixelsIn (f.image, textAlone ("D#4", noteColour, 110.0f, nameArea, 0.5f), nameArea), 200)
        << "the sharp spelling would look different";

    // The string's line: which string, how far, and which way to turn.
    const auto advice = TunerPicture::stringAdvice ("E4", -97.0, 2.0);
    EXPECT_EQ (advice, "E4 string, one semitone flat: tune up");
    EXPECT_GE (inkHeight (f.image, adviceArea), 18);
    EXPECT_EQ (differingPixelsIn (f.image, textAlone (advice, stringColour, 28.0f, adviceArea, 0.7f), adviceArea), 0);
    EXPECT_GT (differingPixelsIn (f.image, textAlone ("E4 string, one semitone sharp: tune down", stringColour, 28.0f, adviceArea, 0.7f),
                                  adviceArea),
               100);

    // The cents, large, and the needle right of the scale's centre.
    EXPECT_GE (inkHeight (f.image, { 266, 0, 496, 58 }), 28);
    EXPECT_GT (pixelsOfClass (f.image, { 266, 0, 496, 58 }, ColourClass::offTune), 300);
}

TEST (TunerPicture, TheSingleNoteOutlastsOneMissingPassAndGivesWayToTheStringsAfterTwo)
{
    PictureFixture f;
    for (int i = 0; i < numStrings; ++i)
        f.detectCents (i, strumCents[i]);
    SingleNoteReading note;
    note.present = true;
    note.nearest = 45;
    note.string = 1;
    f.draw (centsView(), note);
    const auto noteView = f.image.createCopy();
    ASSERT_GE (inkHeight (noteView, { 6, 2, 250, 132 }), 70);

    f.draw (centsView()); // one pass without the note: still the note
    EXPECT_EQ (differingPixelsIn (f.image, noteView, f.image.getBounds()), 0);
    f.draw (centsView()); // the second: the strum's six rows
    for (int i = 0; i < numStrings; ++i)
        EXPECT_EQ (needleIn (f.image, i).colour, strumClasses[i]) << f.string (i).name;

    // The way back is at once, and a switched-off indicator display shows no note.
    f.draw (centsView(), note);
    EXPECT_EQ (differingPixelsIn (f.image, noteView, f.image.getBounds()), 0);
    auto noIndicators = centsView();
    noIndicators.showIndicators = false;
    f.draw (noIndicators, note);
    EXPECT_GT (differingPixelsIn (f.image, noteView, f.image.getBounds()), 1000);
}

TEST (TunerPicture, StringAdviceSaysHowFarAndWhichWayToTurn)
{
    struct Case
    {
        double cents, tolerance;
        const char* expected;
    };
    for (auto c : { Case { 1.5, 2, "A2 string, in tune" }, Case { -2.5, 2, "A2 string, flat: tune up" },
                    Case { 30, 2, "A2 string, sharp: tune down" }, Case { 55, 2, "A2 string, one semitone sharp: tune down" },
                    Case { -210, 2, "A2 string, 2 semitones flat: tune up" }, Case { -4, 5, "A2 string, in tune" } })
        EXPECT_EQ (TunerPicture::stringAdvice ("A2", c.cents, c.tolerance), c.expected) << c.cents;
}

namespace
{
/** Where the first stripe of a strobe band begins on row y (a gap pixel, then a
    stripe pixel), counted from `left`; -1 without one. */
int firstStripeEdge (const juce::Image& image, int left, int right, int y, juce::Colour stripe)
{
    for (int x = left + 1; x < right; ++x)
        if (image.getPixelAt (x, y) == stripe && image.getPixelAt (x - 1, y) == TunerPicture::strobeGapColour)
            return x;
    return -1;
}

/** How far the stripes moved between two pictures, in pixels within half a
    stripe period either way (right positive). */
double stripeShift (int before, int after)
{
    constexpr int period = TunerPicture::strobeStripePeriod;
    int shift = ((after - before) % period + period) % period;
    return shift > period / 2 ? shift - period : shift;
}
} // namespace

TEST (TunerPicture, TheStrobeDriftsRightWhenSharpLeftWhenFlatAtOneStripeASecondPerCent)
{
    // G3's row in the strobe view, drawn three times a known time apart on the
    // picture's clock: the stripes move by cents x seconds stripes each time, the
    // same each time, and stand still within a tenth of a cent.
    struct Case
    {
        double cents, seconds;
    };
    for (const auto c :
         { Case { 3.0, 0.1 }, Case { -3.0, 0.1 }, Case { 0.5, 0.25 }, Case { -20.0, 0.02 }, Case { 0.05, 0.25 }, Case { -0.08, 0.25 } })
    {
        SCOPED_TRACE (juce::String (c.cents) + " c, " + juce::String (c.seconds) + " s apart");
        PictureFixture f;
        auto now = std::chrono::steady_clock::time_point {} + std::chrono::seconds (100);
        f.picture.clock = [&] { return now; };
        DisplaySwitches show;
        show.strobe = true;
        f.detectCents (3, c.cents);

        using L = TunerPicture::CentsLayout;
        const int left = (int) L::markX (-CentsScale::shownCents) + 2, right = (int) L::markX (CentsScale::shownCents) - 2;
        const int y = L::rowTop (3) + L::rowHeight / 2;
        const auto stripe = TunerPicture::indicatorColour (c.cents, show.inTuneCents);
        std::vector<int> edges;
        for (int frame = 0; frame < 3; ++frame)
        {
            f.draw (show);
            edges.push_back (firstStripeEdge (f.image, left, right, y, stripe));
            ASSERT_GE (edges.back(), 0) << "no stripes in G3's row";
            now += std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (c.seconds));
        }
        keepPicture (f.image, "strobe");
        // One stripe a second per cent; nothing within a tenth of a cent.
        const double expected = std::fabs (c.cents) < 0.1 ? 0.0 : c.cents * 1.0 * c.seconds * TunerPicture::strobeStripePeriod;
        EXPECT_NEAR (stripeShift (edges[0], edges[1]), expected, 1.0);
        EXPECT_NEAR (stripeShift (edges[1], edges[2]), expected, 1.0);

        // Between two passes, at the display's rate: the stripes go on moving
        // at the same speed.
        ASSERT_TRUE (f.picture.drawStrobeFrame (show, f.analysis.evaluator.stringStates));
        const int between = firstStripeEdge (f.image, left, right, y, stripe);
        EXPECT_NEAR (stripeShift (edges[2], between), expected, 1.0);
        EXPECT_FALSE (f.picture.drawStrobeFrame (centsView(), f.analysis.evaluator.stringStates)) << "only the strobe moves";

        // Still within a tenth of a cent, however long: five seconds more (at
        // most 0.4 stripes, 13 pixels, if it moved).
        if (expected == 0.0)
        {
            for (int frame = 0; frame < 20; ++frame)
            {
                now += std::chrono::milliseconds (250);
                f.picture.drawStrobeFrame (show, f.analysis.evaluator.stringStates);
            }
            EXPECT_EQ (firstStripeEdge (f.image, left, right, y, stripe), edges[0]);
        }

        // A silent string's row holds no stripes.
        EXPECT_EQ (firstStripeEdge (f.image, left, right, L::rowTop (1) + L::rowHeight / 2, stripe), -1);
    }
}

TEST (TunerPicture, TheSingleNotesStrobeDriftsWithTheNotesCents)
{
    // One clear note 4 cents flat: its band under the cents drifts left, 0.2
    // stripes in 50 ms.
    PictureFixture f;
    auto now = std::chrono::steady_clock::time_point {} + std::chrono::seconds (100);
    f.picture.clock = [&] { return now; };
    SingleNoteReading note;
    note.present = true;
    note.hz = 195.55;
    note.nearest = 55;
    note.cents = -4.0;
    note.string = 3;
    note.stringCents = -4.0;
    note.clarity = 0.9;
    DisplaySwitches show;
    show.strobe = true;
    const auto stripe = TunerPicture::indicatorColour (note.cents, show.inTuneCents);
    f.draw (show, note);
    const int before = firstStripeEdge (f.image, 280, 750, 93, stripe);
    now += std::chrono::milliseconds (50);
    f.draw (show, note);
    keepPicture (f.image, "strobe-single-note");
    const int after = firstStripeEdge (f.image, 280, 750, 93, stripe);
    ASSERT_GE (before, 0);
    ASSERT_GE (after, 0);
    EXPECT_NEAR (stripeShift (before, after), -0.2 * TunerPicture::strobeStripePeriod, 1.0);
}

TEST (TunerPicture, BetweenPassesOnlyTheReadingsMoveAndFadesWaitForTheNextPass)
{
    PictureFixture f;
    TunerSnapshot snapshot;
    snapshot.scale = f.analysis.scale;
    const auto drawPass = [&] (long pass) {
        snapshot.pass = pass;
        snapshot.strings = f.analysis.evaluator.stringStates;
        f.picture.draw (centsView(), snapshot);
    };

    // G3 on its candidates 3 c sharp, its fine reading 0.5 c flat: the cents
    // view shows the fine reading, green; the Hz view's candidates would be orange.
    f.detectCents (3, 3.0);
    f.string (3).fineHz = f.string (3).targetHz * std::pow (2.0L, -0.5L / 1200.0L);
    drawPass (1);
    auto needle = needleIn (f.image, 3);
    EXPECT_EQ (needle.colour, ColourClass::inTune);
    EXPECT_NEAR (needle.centre, TunerPicture::CentsLayout::markX (-0.5), 1.0);

    // A reading between passes (the same pass number) moves the needle.
    f.string (3).fineHz = f.string (3).targetHz * std::pow (2.0L, 4.0L / 1200.0L);
    drawPass (1);
    needle = needleIn (f.image, 3);
    EXPECT_NEAR (needle.centre, TunerPicture::CentsLayout::markX (4.0), 1.0);
    EXPECT_EQ (needle.colour, ColourClass::offTune);

    // The string stops: its fade starts with the next pass, and the drawings
    // between passes leave it where it is.
    f.string (3).detected = false;
    drawPass (2);
    const auto faded = f.image.createCopy();
    for (int between = 0; between < 8; ++between)
        drawPass (2);
    int changed = 0;
    for (int y = 0; y < f.image.getHeight(); ++y)
        for (int x = 0; x < f.image.getWidth(); ++x)
            changed += f.image.getPixelAt (x, y) != faded.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (changed, 0) << "a fade moved on between passes";
    for (long pass = 3; pass < 10; ++pass)
        drawPass (pass);
    EXPECT_LT (needleIn (f.image, 3).pixels, 2) << "faded out after the passes";
}

TEST (TunerPicture, BetweenPassesAReadingThatChangesNothingShownDrawsNothing)
{
    PictureFixture f;
    TunerSnapshot snapshot;
    snapshot.scale = f.analysis.scale;
    const auto drawAt = [&] (long pass, long double cents, const DisplaySwitches& show) {
        f.string (3).fineHz = f.string (3).targetHz * std::pow (2.0L, cents / 1200.0L);
        snapshot.pass = pass;
        snapshot.strings = f.analysis.evaluator.stringStates;
        return f.picture.draw (show, snapshot);
    };

    f.detectCents (3, 1.0);
    EXPECT_TRUE (drawAt (1, 1.01L, centsView())) << "a new pass always draws";
    EXPECT_TRUE (drawAt (2, 1.01L, centsView())) << "a new pass always draws";
    const auto drawn = f.image.createCopy();

    // A wobble under the shown tenth and under a pixel (15 px per cent) leaves
    // the picture as it is; the same wobble over a tenth draws again.
    EXPECT_FALSE (drawAt (2, 1.03L, centsView()));
    EXPECT_TRUE (drawn.getPixelAt (0, 0) == f.image.getPixelAt (0, 0));
    EXPECT_TRUE (drawAt (2, 1.18L, centsView()));
    EXPECT_NEAR (needleIn (f.image, 3).centre, TunerPicture::CentsLayout::markX (1.18), 1.0);
    EXPECT_FALSE (drawAt (2, 1.19L, centsView()));

    // Another view, asked for between passes, draws.
    auto hzView = centsView();
    hzView.offTuneInCents = false;
    EXPECT_TRUE (drawAt (2, 1.19L, hzView));
    // The Hz view shows the pass's averaged candidates: a fine reading moving
    // between passes changes nothing in it.
    EXPECT_FALSE (drawAt (2, 3.0L, hzView));
    // A switch that changes no reading (the values under the arrows) draws.
    auto withValues = hzView;
    withValues.showStringsOffTuneValues = true;
    EXPECT_TRUE (drawAt (2, 3.0L, withValues));
    // New string marks (another tuning) draw.
    f.picture.buildStringLabels (snapshot.scale, snapshot.strings);
    EXPECT_TRUE (drawAt (2, 3.0L, withValues));
}
