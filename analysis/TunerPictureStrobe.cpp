// The tuner picture's strobe view: the cents view's rows with a band of stripes
// per sounding string, drifting with the string's cents (StrobeMotion), and the
// single note's band.

#include "TunerPicture.h"

#include <algorithm>
#include <cmath>

namespace corvane
{

namespace
{
const juce::Colour quietStrobeText { 0xffa0a0a0 };
const juce::Colour strobeFrame { 0xffc8c8c8 };
const juce::Colour strobeRowRule { 0xffe8e8e8 };
} // namespace

// Hands the strobes the time since the previous call, so the drift is reckoned by the clock and
// not by the number of pictures. Call it once per picture, before drawing: the drawing methods
// only read the phases.
void TunerPicture::advanceStrobes (const SingleNoteReading* note)
{
    const auto now = clock();
    // With no earlier picture to measure from, the elapsed time is zero, and the first call gives
    // the stripes no jump.
    const double seconds = lastStrobePicture ? std::chrono::duration<double> (now - *lastStrobePicture).count() : 0.0;
    lastStrobePicture = now;
    // Strings that are fading, quiet or marked as overtones keep their phase.
    for (size_t i = 0; i < looks.size(); ++i)
        if (looks[i].kind == StringLook::Kind::live)
            stringStrobes[i].advance ((double) looks[i].cents, seconds);
    if (note != nullptr)
        noteStrobe.advance (note->cents, seconds);
}

// Returns false with the image untouched when the strobe view is off or nothing is there to drift;
// true means the whole image was repainted.
bool TunerPicture::drawStrobeFrame (const DisplaySwitches& show, const std::vector<StringState>& states)
{
    if (! show.strobe || ! show.showIndicators || show.impulseTestMode || ! image.isValid())
        return false;
    // Reads heldNote directly because noteToShow may count a further pass without the note. The
    // bound check matters: drawSingleNote indexes states with note.string.
    const SingleNoteReading* note = heldNote.present && (size_t) heldNote.string < states.size() ? &heldNote : nullptr;
    const bool anyLive = std::any_of (looks.begin(), looks.end(), [] (const StringLook& l) { return l.kind == StringLook::Kind::live; });
    if (note == nullptr && ! anyLive)
        return false;

    advanceStrobes (note);
    juce::Graphics g (image);
    g.setFont (labelFont);
    g.fillAll (juce::Colours::white);
    if (note != nullptr)
        drawSingleNote (g, states, show, *note);
    else
        drawStrobeView (g, states);
    return true;
}

void TunerPicture::drawStrobeBand (juce::Graphics& g, juce::Rectangle<float> area, double phase, juce::Colour colour)
{
    const auto box = area.toNearestInt();
    g.setColour (strobeGapColour);
    g.fillRect (box);
    {
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (box);
        g.setColour (colour);
        // Whole pixels, so a stripe's edge stands where the phase puts it to a pixel.
        const int shift = (int) std::lround (phase * strobeStripePeriod) % strobeStripePeriod;
        // Starts to the left of the box so that a stripe cut by the left edge still shows its
        // visible part. If the period were 16 and the shift 12, the first stripe would begin 4
        // pixels outside, be 8 wide and show 4. The remainder above turns a phase that rounds up
        // to a full period into shift 0.
        for (int x = box.getX() - strobeStripePeriod + shift; x < box.getRight(); x += strobeStripePeriod)
            g.fillRect (x, box.getY(), strobeStripePeriod / 2, box.getHeight());
    }
    // Drawn after the stripes, which would otherwise cover it.
    g.setColour (strobeFrame);
    g.drawRect (box, 1);
}

void TunerPicture::drawStrobeView (juce::Graphics& g, const std::vector<StringState>& states)
{
    using L = CentsLayout;
    const float scaleLeft = L::markX (-CentsScale::shownCents), scaleRight = L::markX (CentsScale::shownCents);
    g.setFont (labelFont.withHeight (12.0f));
    g.setColour (quietStrobeText);
    g.drawText ("stripes drift left when flat, right when sharp, and stand still in tune", (int) scaleLeft, 1,
                (int) (scaleRight - scaleLeft), L::headerHeight - 2, juce::Justification::centred);
    for (size_t i = 0; i < states.size() && i < (size_t) numStrings; ++i)
    {
        const int top = L::rowTop ((int) i);
        const auto& look = looks[i];
        const bool live = look.kind == StringLook::Kind::live;

        g.setColour (strobeRowRule);
        g.fillRect (0, top, image.getWidth(), 1);

        const juce::Rectangle<float> band { scaleLeft, (float) top + 4.0f, scaleRight - scaleLeft, L::rowHeight - 8.0f };
        if (live)
        {
            drawStrobeBand (g, band, stringStrobes[i].phase, look.colour);
        }
        else
        {
            // Unlike in the cents view, a fading string shows no reading here, just an empty
            // frame.
            g.setColour (strobeFrame);
            g.drawRect (band.toNearestInt(), 1);
        }

        g.setFont (juce::Font (20.0f, juce::Font::bold));
        g.setColour (live ? look.colour : quietStrobeText);
        g.drawText (states[i].name, L::nameLeft, top, (int) scaleLeft - 8 - L::nameLeft, L::rowHeight, juce::Justification::centredLeft);
        if (live)
        {
            g.setFont (juce::Font (18.0f, juce::Font::bold));
            g.drawText (centsText (look.cents), L::numberLeft, top, L::numberRight - L::numberLeft, L::rowHeight,
                        juce::Justification::centredRight);
        }
    }
    yield();
}

} // namespace corvane
