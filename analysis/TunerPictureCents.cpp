// The tuner picture's cents view (a row per string on a fine cents scale) and
// its single-note view (one clear note, large): the parts of TunerPicture that
// read in cents rather than along the frequency axis.

#include "TunerPicture.h"

#include <cmath>

namespace corvane
{

namespace
{
const juce::Colour toleranceBand { 0xffd6efd6 }; // a pale green: where a reading counts as in tune
const juce::Colour minorTick { 0xffc0c0c0 }, majorTick { 0xff808080 }, targetLine { 0xff303030 };
const juce::Colour quietText { 0xffa0a0a0 };   // a string that does not sound
const juce::Colour captionText { 0xff707070 }; // the scale's figures
const juce::Colour rowRule { 0xffe8e8e8 };

constexpr double labelledCents[] = { -50, -20, -10, -5, 0, 5, 10, 20, 50 };
constexpr double majorTickCents[] = { 5, 10, 20, 30, 40, 50 };
/** Where "flat" and "sharp" are written above the scale. */
constexpr double sideCaptionCents = 35;
constexpr int noteRightLeft = 266; // the single-note view: where its cents and scale begin, right of the name

const juce::String flatSign = juce::String (juce::CharPointer_UTF8 ("\xe2\x99\xad"));  // ♭
const juce::String sharpSign = juce::String (juce::CharPointer_UTF8 ("\xe2\x99\xaf")); // ♯

juce::Font boldFont (float height)
{
    return juce::Font (height, juce::Font::bold);
}

bool isInTune (long double cents, double inTuneCents)
{
    return std::fabs ((double) cents) <= inTuneCents;
}

/** The sign a player reads at a glance beside the cents: ♭ flat, ♯ sharp, none in tune. */
juce::String sideSign (long double cents, double inTuneCents)
{
    return isInTune (cents, inTuneCents) ? juce::String() : cents < 0 ? flatSign : sharpSign;
}
} // namespace

juce::String TunerPicture::stringAdvice (const std::string& stringName, double stringCents, double inTuneCents)
{
    const juce::String name = juce::String (stringName) + " string";
    if (std::fabs (stringCents) <= inTuneCents)
        return name + ", in tune";
    const bool flat = stringCents < 0;
    const auto semitones = (int) std::lround (std::fabs (stringCents) / 100.0);
    const juce::String side = flat ? "flat" : "sharp";
    const juce::String distance = semitones == 0 ? side
        : semitones == 1                         ? "one semitone " + side
                                                 : juce::String (semitones) + " semitones " + side;
    return name + ", " + distance + (flat ? ": tune up" : ": tune down");
}

const SingleNoteReading* TunerPicture::noteToShow (const SingleNoteReading& note, size_t numStates)
{
    const bool usable = note.present && note.string >= 0 && (size_t) note.string < numStates && note.nearest >= 0;
    if (usable)
    {
        heldNote = note;
        passesWithoutNote = 0;
        return &heldNote;
    }
    // A single pass without the note (a weak frame) keeps it: the strings do not
    // flash up. Between passes the count waits for the next pass.
    if (heldNote.present && (advancing ? ++passesWithoutNote : passesWithoutNote) <= notePassesHeld && (size_t) heldNote.string < numStates)
        return &heldNote;
    heldNote.present = false;
    return nullptr;
}

void TunerPicture::drawCentsHeader (juce::Graphics& g)
{
    using L = CentsLayout;
    g.setFont (labelFont.withHeight (12.0f));
    const int captionHeight = L::headerHeight - 2;
    g.setColour (captionText);
    for (double cents : labelledCents)
    {
        const auto text = cents > 0 ? "+" + juce::String ((int) cents) : juce::String ((int) cents);
        const int x = juce::roundToInt (L::markX (cents));
        g.drawText (text, x - 20, 1, 40, captionHeight, juce::Justification::centred);
    }
    g.drawText (flatSign + " flat", juce::roundToInt (L::markX (-sideCaptionCents)) - 40, 1, 80, captionHeight,
                juce::Justification::centred);
    g.drawText ("sharp " + sharpSign, juce::roundToInt (L::markX (sideCaptionCents)) - 40, 1, 80, captionHeight,
                juce::Justification::centred);
}

void TunerPicture::drawCentsGauge (juce::Graphics& g, juce::Rectangle<float> area, const CentsScale& scale, double inTuneCents,
                                   const StringLook* look)
{
    const float centreX = area.getCentreX(), centreY = area.getCentreY(), h = area.getHeight();
    const auto column = [&] (double cents) { return centreX + (float) scale.offset (cents); };

    g.setColour (toleranceBand);
    const float bandLeft = column (-inTuneCents), bandRight = column (inTuneCents);
    g.fillRect (bandLeft, area.getY(), bandRight - bandLeft, h);

    g.setColour (minorTick);
    g.fillRect (column (-CentsScale::shownCents), centreY, column (CentsScale::shownCents) - column (-CentsScale::shownCents), 1.0f);
    for (int cents = 1; cents < (int) CentsScale::fineCents; ++cents)
        for (int side : { -1, 1 })
            g.fillRect (column (side * cents) - 0.5f, centreY - 0.12f * h, 1.0f, 0.24f * h);
    g.setColour (majorTick);
    for (double cents : majorTickCents)
        for (int side : { -1, 1 })
            g.fillRect (column (side * cents) - 0.5f, centreY - 0.25f * h, 1.0f, 0.5f * h);
    g.setColour (targetLine);
    g.fillRect (centreX - 1.0f, area.getY(), 2.0f, h);

    if (look == nullptr || (look->kind != StringLook::Kind::live && look->kind != StringLook::Kind::fading))
        return;

    // The mark: a pale bar from the target to the reading, and at the reading a
    // needle. Off tune, a head on the needle points the way to turn: right (up)
    // when flat, left (down) when sharp, so the two sides differ in shape too.
    const float x = column ((double) look->cents);
    g.setColour (look->colour.withMultipliedAlpha (0.4f));
    g.fillRect (juce::Rectangle<float> (juce::jmin (x, centreX), centreY - 0.15f * h, std::abs (x - centreX), 0.3f * h));

    g.setColour (look->colour);
    const float needleHalf = 0.43f * h;
    if (isInTune (look->cents, inTuneCents))
    {
        g.fillRect (x - 3.0f, centreY - needleHalf, 6.0f, 2.0f * needleHalf);
        return;
    }
    g.fillRect (x - 1.5f, centreY - needleHalf, 3.0f, 2.0f * needleHalf);
    const float towardsTarget = look->cents < 0 ? 1.0f : -1.0f;
    juce::Path head;
    head.addTriangle (x, centreY - 0.32f * h, x, centreY + 0.32f * h, x + towardsTarget * 0.5f * h, centreY);
    g.fillPath (head);
}

void TunerPicture::drawCentsView (juce::Graphics& g, const std::vector<StringState>& states, const DisplaySwitches& show)
{
    using L = CentsLayout;
    drawCentsHeader (g);

    const float scaleLeft = L::markX (-CentsScale::shownCents), scaleRight = L::markX (CentsScale::shownCents);
    for (size_t i = 0; i < states.size() && i < (size_t) numStrings; ++i)
    {
        const int top = L::rowTop ((int) i);
        const auto& look = looks[i];
        const bool reading = look.kind == StringLook::Kind::live || look.kind == StringLook::Kind::fading;

        g.setColour (rowRule);
        g.fillRect (0, top, image.getWidth(), 1);

        drawCentsGauge (g, { scaleLeft, (float) top + 1.0f, scaleRight - scaleLeft, L::rowHeight - 2.0f }, L::scale, show.inTuneCents,
                        &look);

        g.setFont (boldFont (20.0f));
        g.setColour (reading ? look.colour : look.kind == StringLook::Kind::overtone ? overtoneColour() : quietText);
        g.drawText (states[i].name, L::nameLeft, top, (int) scaleLeft - 8 - L::nameLeft, L::rowHeight, juce::Justification::centredLeft);

        if (look.kind == StringLook::Kind::overtone)
        {
            g.setFont (boldFont (16.0f));
            g.drawText (look.overtoneText, L::numberLeft, top, L::numberRight - L::numberLeft, L::rowHeight,
                        juce::Justification::centredRight);
        }
        else if (reading)
        {
            g.setFont (boldFont (18.0f));
            g.drawText (centsText (look.cents), L::numberLeft, top, L::numberRight - L::numberLeft, L::rowHeight,
                        juce::Justification::centredRight);
            g.setFont (boldFont (28.0f));
            g.drawText (sideSign (look.cents, show.inTuneCents), L::numberRight, top, L::signRight - L::numberRight, L::rowHeight,
                        juce::Justification::centred);
        }
    }
    yield();
}

CentsScale TunerPicture::noteScale() const
{
    return { 0.5 * (image.getWidth() - noteRightLeft - 8) - 6.0 };
}

void TunerPicture::drawSingleNote (juce::Graphics& g, const std::vector<StringState>& states, const DisplaySwitches& show,
                                   const SingleNoteReading& note)
{
    // Read from a metre away: the name about 100 px high, the cents 44 px, the
    // string's line 28 px. The name and the scale are coloured by the note's own
    // cents (what a chromatic tuner shows), the string's line by how far the
    // string is from its target.
    const int w = image.getWidth();
    const auto noteColour = indicatorColour (note.cents, show.inTuneCents);

    g.setColour (noteColour);
    g.setFont (boldFont (110.0f));
    g.drawFittedText (noteName (note.nearest, show.flatNoteNames), 6, 2, 250, 132, juce::Justification::centred, 1, 0.5f);

    const juce::Rectangle<int> right (noteRightLeft, 0, w - noteRightLeft - 8, 132);
    g.setFont (boldFont (44.0f));
    g.drawText (centsText (note.cents) + " " + sideSign (note.cents, show.inTuneCents), right.withHeight (58),
                juce::Justification::centred);

    StringLook look;
    look.kind = StringLook::Kind::live;
    look.colour = noteColour;
    look.cents = note.cents;
    const auto bigScale = noteScale();
    const auto gaugeArea = right.toFloat().withTrimmedTop (62.0f).withTrimmedBottom (8.0f).reduced (6.0f, 0.0f);
    if (show.strobe)
        drawStrobeBand (g, gaugeArea, noteStrobe.phase, noteColour);
    else
        drawCentsGauge (g, gaugeArea, bigScale, show.inTuneCents, &look);

    g.setColour (indicatorColour (note.stringCents, show.inTuneCents));
    g.setFont (boldFont (28.0f));
    g.drawFittedText (stringAdvice (states[(size_t) note.string].name, note.stringCents, show.inTuneCents), 8, 140, w - 16, 56,
                      juce::Justification::centred, 1, 0.7f);
    yield();
}

} // namespace corvane
