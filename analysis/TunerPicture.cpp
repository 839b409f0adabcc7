/*
 * Turns one pass of string readings, candidate powers and FFT magnitudes into a picture on a JUCE
 * image. draw() first moves the carried state on (FFT history, string looks, strobe phases), then
 * compares a key of what would be shown with the last one, and paints a single view if it has to.
 * updateLooks() decides how a string appears and the painting methods take that decision from
 * `looks`, so it has to run before them. It needs the string labels for its columns, which is why
 * draw() builds missing labels first. The `advancing` flag separates new passes from redraws
 * between passes.
 */
#include "TunerPicture.h"

#include "formatFixed.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

namespace corvane
{

namespace
{
constexpr float arrowThickness = 4.0f, arrowheadWidth = 28.0f, arrowheadLength = 24.0f;

juce::String scientific (long double v)
{
    // The precision after the point is empty, which printf takes as zero: 312000 prints as
    // "3e+05". Going through double first turns a value too small for double, such as an LDBL_MIN
    // starting maximum where long double is wider, into a plain zero.
    char text[48];
    std::snprintf (text, sizeof (text), "%.Le", (long double) (double) v);
    return text;
}
} // namespace

// The image is held by reference and has to outlive this object. A scale of LDBL_MAX with a
// maximum of LDBL_MIN means "nothing fitted yet": the first positive power or threshold overshoots
// the picture in drawPowers() and sets both.
TunerPicture::TunerPicture (juce::Image& target)
    : image (target),
      spectrumScale (LDBL_MAX),
      maxShownPower (LDBL_MIN),
      thresholdScale (LDBL_MAX),
      maxShownThreshold (LDBL_MIN)
{
    // This context serves to read the default font; draw() sets the same font again, so the widths
    // and heights measured with it match what is painted.
    juce::Graphics g (image);
    labelFont = g.getCurrentFont();
    labelFontHeight = labelFont.getHeight();
}

void TunerPicture::buildStringLabels (const FrequencyScale& scale, const std::vector<StringState>& states)
{
    // The key does not hold the marks' positions or names, so without this reset a redraw between
    // passes could be skipped while the old marks are still on the picture.
    drawnKey.reset();
    stringLabels.clear();
    for (const auto& s : states)
        stringLabels.push_back ({ (float) (scale.pixelsPerHz * (s.targetHz - (long double) scale.lowestShownHz)), s.name });
}

juce::Colour TunerPicture::indicatorColour (long double cents, double inTuneCents)
{
    // Beyond the tolerance the colour jumps to orange, so a string a few cents
    // off never reads as in tune, and reddens as the string goes further off.
    const double size = std::fabs ((double) cents);
    if (size <= inTuneCents)
        return inTuneColour;
    // With a tolerance of 2 cents, a reading 26 cents off gets (26 - 2) / (50 - 2) = 0.5, halfway
    // to red. The lower bound of 1 on the divisor keeps it positive when the tolerance comes near
    // or beyond fullRedCents.
    const double redness = std::min (1.0, (size - inTuneCents) / std::max (fullRedCents - inTuneCents, 1.0));
    return offTuneColour.interpolatedWith (fullRedColour, (float) redness);
}

juce::String TunerPicture::centsText (long double cents)
{
    // A sign only where the rounded value has one: "0.0 c" in tune.
    const auto number = formatFixed (cents, 1);
    // The sign is decided on the finished text, not on the value: 0.04 rounds to "0.0" and gets no
    // plus, while 3.24 becomes "+3.2 c".
    return (number.startsWithChar ('-') || number == "0.0" ? "" : "+") + number + " c";
}

juce::String TunerPicture::offTuneNumber (long double offset)
{
    // Halves round away from zero: 0.25 Hz reads "+0.3".
    return (offset > 0 ? "+" : "") + formatFixed (offset, 1);
}

bool TunerPicture::draw (const DisplaySwitches& show, const FrequencyScale& scale, const double* fftMagnitudes,
                         const std::vector<GoertzelBin>& readyBins, const std::vector<StringState>& states, const SingleNoteReading& note,
                         bool newPass)
{
    if (! image.isValid())
        return false;

    // Set before any of the updates below, because updateLooks() reads it to tell a new pass from
    // a redraw.
    advancing = newPass;
    const bool withFft = show.spectrumEnabled && fftMagnitudes != nullptr;
    if (withFft && advancing)
        updateFftHistory (scale, fftMagnitudes);

    // This catches the first drawing, when there are no labels. A change of range or tuning leaves
    // the count the same, so the caller has to call buildStringLabels() itself then.
    if (stringLabels.size() != (size_t) numStrings)
        buildStringLabels (scale, states);

    const bool withIndicators = show.showIndicators && ! show.impulseTestMode;
    if (withIndicators)
        updateLooks (scale, states, show); // fades go on whichever view is shown

    // A null note here means the strings are shown; with the indicators off, the single-note view
    // is off too.
    const auto* shownNote = withIndicators ? noteToShow (note, states.size()) : nullptr;
    if (show.strobe)
        advanceStrobes (shownNote);

    // Between passes a steady reading mostly moves less than what is shown of
    // it: drawing (and the caller's repaint) is then skipped, which keeps a
    // tuner listening to a held note as cheap as between passes before.
    auto key = shownKey (show, states, shownNote);
    // The looks and strobes have already been updated at this point, so skipping the painting
    // loses none of their progress. A new pass is painted even when its key is unchanged.
    if (! advancing && drawnKey.has_value() && drawnKey->equals (key))
        return false;
    drawnKey = std::move (key);

    juce::Graphics g (image);
    g.setFont (labelFont);
    g.fillAll (juce::Colours::white);

    if (shownNote != nullptr)
    {
        // The single note comes before the other views: while it is shown, neither the strobe
        // rows, the cents rows nor the frequency axis are painted.
        drawSingleNote (g, states, show, *shownNote);
        return true;
    }

    if (show.strobe)
    {
        drawStrobeView (g, states);
        return true;
    }

    if (show.offTuneInCents)
    {
        // The cents view has no frequency axis for the spectrum, bars and thresholds.
        drawCentsView (g, states, show);
        return true;
    }

    drawStringLabels (g);
    yield();

    if (withIndicators)
    {
        drawIndicators (g, states, show);
        yield();
    }

    if (withFft)
    {
        drawFft (g, scale, fftMagnitudes, show.showFFTMaxIndictr);
        yield();
    }

    if (show.showThreshold || show.showSpectrum)
        drawPowers (g, show, readyBins, states);
    return true;
}

TunerPicture::ShownReading TunerPicture::shownReading (int kind, juce::Colour colour, long double cents, const CentsScale& scale)
{
    // Values are rounded to what the eye can see: 3.21 and 3.24 cents both give 32 tenths and
    // compare equal, 3.26 gives 33. The mark's pixel is kept as well, since it can move while the
    // shown tenth stays.
    return { kind, colour.getARGB(), std::llround ((double) cents * 10.0), juce::roundToInt (scale.offset ((double) cents)) };
}

TunerPicture::ShownKey TunerPicture::shownKey (const DisplaySwitches& show, const std::vector<StringState>& states,
                                               const SingleNoteReading* note) const
{
    ShownKey key;
    key.show = show;
    for (size_t i = 0; i < looks.size(); ++i)
        key.strings[i] = shownReading ((int) looks[i].kind, looks[i].colour, looks[i].cents, CentsLayout::scale);
    if (note != nullptr)
    {
        key.note = shownReading (1, indicatorColour (note->cents, show.inTuneCents), note->cents, noteScale());
        key.noteName = note->nearest;
        // A string of -1 becomes a huge index in this cast and fails the test, leaving the advice
        // empty. The colour's hex digits are appended so that a change of colour alone also
        // changes the key.
        if ((size_t) note->string < states.size())
            key.advice = stringAdvice (states[(size_t) note->string].name, note->stringCents, show.inTuneCents) +
                juce::String::toHexString ((int) indicatorColour (note->stringCents, show.inTuneCents).getARGB());
    }
    return key;
}

bool TunerPicture::ShownKey::equals (const ShownKey& o) const
{
    return show == o.show && strings == o.strings && note == o.note && noteName == o.noteName && advice == o.advice;
}

void TunerPicture::updateFftHistory (const FrequencyScale& scale, const double* magnitudes)
{
    const float baseY = baseline();

    // Starting from -1 lets the lowest bin win even in an all-zero spectrum, and the strict
    // comparison keeps the lower bin on a tie. If the range is empty the lowest shown bin stands
    // and the maximum is clamped to 0 below.
    int maxBin = scale.lowestShownBin;
    double maxValue = -1.0;
    for (int k = scale.lowestShownBin; k <= scale.highestShownBin - 2; ++k)
    {
        if (magnitudes[k] > maxValue)
        {
            maxValue = magnitudes[k];
            maxBin = k;
        }
    }
    // One entry leaves for each that enters, so the histories keep the lengths 3 and 5 they were
    // created with, which the averages divide by.
    fftMaxBinHistory.pop_front();
    fftMaxBinHistory.push_back (maxBin);

    fftPassMaximum = (float) std::max (maxValue, 0.0);
    // This scale would put the pass's peak exactly at the top edge. A silent pass has no peak to
    // divide by and enters the average as baseY.
    const float passScale = fftPassMaximum != 0.0f ? (float) (baseY / fftPassMaximum) : baseY;
    fftScaleHistory.pop_front();
    fftScaleHistory.push_back (passScale);

    float sum = 0.0f;
    for (float v : fftScaleHistory)
        sum += v;
    // The history starts as five zeros, so the curve grows in: the first pass is drawn at a fifth
    // of its own scale, and a steady signal reaches full height at the fifth. A sudden loud pass
    // can overshoot the top until the average follows.
    fftScale = sum / 5.0f;
}

TunerPicture::ArrowRows TunerPicture::arrowRows() const
{
    // The label arrows hang from below the names down to the middle; the
    // indicators rise from above the texts at the bottom up to the middle.
    const float top = 3.0f + labelFontHeight;
    // For a picture 200 high and a font height of 15, the baseline is 196, top is 18 and the span
    // 160, which puts the middle at 98 and the foot at 178.
    const float span = baseline() - 2.0f * top;
    return { top, top + 0.5f * span, top + span };
}

void TunerPicture::drawStringLabels (juce::Graphics& g)
{
    const auto rows = arrowRows();
    g.setColour (juce::Colours::green);
    for (auto& label : stringLabels)
    {
        g.drawArrow ({ label.x, rows.top, label.x, rows.middle }, arrowThickness, arrowheadWidth, arrowheadLength);
        const float halfWidth = 0.5f * labelFont.getStringWidthFloat (label.label);
        g.drawSingleLineText (label.label, (int) (label.x - halfWidth), (int) std::ceil (labelFontHeight), juce::Justification::left);
    }
}

// Runs as a small state machine per string on `liveIndicators` and `fadingIndicators`: a detection
// sets live, the first pass without one starts a fade, later passes continue it, and an overtone
// cancels both. The result lands in `looks`, which is rebuilt on each new pass.
void TunerPicture::updateLooks (const FrequencyScale& scale, const std::vector<StringState>& states, const DisplaySwitches& show)
{
    const auto rows = arrowRows();

    // The cents and strobe views show the fine reading; the Hz view its averaged candidates.
    const auto centsOf = [&show] (const StringState& s) {
        return show.offTuneInCents || show.strobe ? centsFrom (s.targetHz, s.readingHz())
                                                  : centsFrom (s.targetHz, s.targetHz + s.meanOffset);
    };

    for (size_t i = 0; i < looks.size(); ++i)
    {
        auto& look = looks[i];
        if (! advancing)
        {
            // Between passes only a live reading moves; fades wait for the next pass.
            if (look.kind == StringLook::Kind::live && i < states.size() && states[i].detected)
            {
                look.cents = centsOf (states[i]);
                look.colour = indicatorColour (look.cents, show.inTuneCents);
            }
            continue;
        }
        // Clearing first means that each early `continue` below leaves the string as "none" unless
        // a look was filled in before it.
        look = {};
        if (i >= states.size() || i >= stringLabels.size())
            continue;

        const auto& s = states[i];
        auto& live = liveIndicators[i];
        auto& fade = fadingIndicators[i];
        const float xL = stringLabels[i].x;
        const auto cents = centsOf (s);
        const auto colour = indicatorColour (cents, show.inTuneCents);

        if (! s.detected && s.overtoneOf >= 0 && (size_t) s.overtoneOf < states.size())
        {
            // An overtone of a lower string: dimmed, pointing at the partial it
            // found, so a player sees why the string shows no reading.
            live = false;
            // Marking the fade as done keeps an older fade from resuming once the overtone mark
            // goes away.
            fade.done = true;
            const auto& lower = states[(size_t) s.overtoneOf];
            const float x = (float) (scale.pixelsPerHz * (s.best.frequency - (long double) scale.lowestShownHz));
            // The ratio of the two strongest candidates, rounded: 247.2 Hz over 82.4 Hz gives 3,
            // shown as "3×E2". The test avoids dividing by a lower string's frequency of 0.
            const int multiple = lower.best.frequency > 0 ? (int) std::lround ((double) (s.best.frequency / lower.best.frequency)) : 0;
            look.kind = StringLook::Kind::overtone;
            look.colour = overtoneColour();
            look.arrow = { xL, rows.foot, x, rows.middle };
            look.overtoneText = juce::String (multiple) + juce::String (juce::CharPointer_UTF8 ("\xc3\x97")) + juce::String (lower.name);
            continue;
        }

        if (s.detected)
        {
            live = true;
            look.kind = StringLook::Kind::live;
            look.colour = colour;
            look.cents = cents;
            look.arrow = { xL, rows.foot, (float) s.indicatorX, rows.middle };
            continue;
        }

        if (live)
        {
            // First pass without the string: fade its last reading out over
            // about two seconds of passes.
            fade = { colour.getARGB(), 1.0f, 1.0f / scale.twoHzPerBin, xL, rows.foot, (float) s.indicatorX, rows.middle, false, cents };
            live = false;
        }
        else if (fade.done)
        {
            continue;
        }

        // A string that has never sounded also comes through here with alpha and step both 0; it
        // stays at 0 and leaves at the test for a zero alpha byte.
        fade.alpha -= fade.alphaStep;
        if (fade.alpha < 0.0f)
        {
            fade.alpha = 0.0f;
            fade.done = true;
        }
        const auto alphaByte = fade.alpha <= 0.0f ? 0 : fade.alpha >= 1.0f ? 255 : juce::roundToInt (fade.alpha * 255.0f);
        if (alphaByte == 0)
            continue; // faded out, or never shown: nothing to draw, and the string reads as silent
        look.kind = StringLook::Kind::fading;
        // The cast selects JUCE's 0 to 255 overload of withAlpha; the float overload expects 0 to
        // 1.
        look.colour = juce::Colour (fade.colour).withAlpha ((juce::uint8) alphaByte);
        look.cents = fade.cents;
        look.arrow = { fade.x1, fade.y1, fade.x2, fade.y2 };
    }
}

void TunerPicture::drawIndicators (juce::Graphics& g, const std::vector<StringState>& states, const DisplaySwitches& show)
{
    for (size_t i = 0; i < states.size() && i < looks.size() && i < stringLabels.size(); ++i)
    {
        const auto& look = looks[i];
        if (look.kind == StringLook::Kind::none)
            continue;
        g.setColour (look.colour);
        g.drawArrow (look.arrow, arrowThickness, arrowheadWidth, arrowheadLength);
        if (look.kind == StringLook::Kind::overtone)
            drawOvertoneText (g, look.overtoneText, stringLabels[i].x);
        else
            drawIndicatorText (g, states[i], stringLabels[i].x, show);
    }
}

void TunerPicture::drawOvertoneText (juce::Graphics& g, const juce::String& text, float labelX)
{
    const int textX = std::max (0, (int) (labelX - 0.5f * labelFont.getStringWidthFloat (text)));
    g.drawSingleLineText (text, textX, (int) baseline(), juce::Justification::left);
}

void TunerPicture::drawIndicatorText (juce::Graphics& g, const StringState& s, float labelX, const DisplaySwitches& show)
{
    const int baseY = (int) baseline();
    juce::String text, centredPart;
    if (show.showStringsOffTuneValues)
    {
        centredPart = offTuneNumber (s.meanOffset);
        text = centredPart + " Hz";
    }
    else
    {
        text = centredPart = s.name;
    }

    // Just the number is centred under the mark and " Hz" hangs to its right, so the digits stay
    // aligned with the arrow. Near the left edge the text is held at column 0.
    const int x = std::max (0, (int) (labelX - 0.5f * labelFont.getStringWidthFloat (centredPart)));
    g.drawSingleLineText (text, x, baseY, juce::Justification::left);
}

void TunerPicture::drawFft (juce::Graphics& g, const FrequencyScale& scale, const double* magnitudes, bool maxMarker)
{
    const float baseY = baseline();

    g.setColour (juce::Colours::black);
    // The first bin also lies at x = 0, so the curve begins with a vertical line up from the
    // baseline at the left edge.
    juce::Point<float> previous (0.0f, baseY);
    for (int k = scale.lowestShownBin; k < scale.highestShownBin; ++k)
    {
        const juce::Point<float> next ((float) (k - scale.lowestShownBin) * scale.pixelsPerBin, (float) (baseY - magnitudes[k] * fftScale));
        g.drawLine ({ previous, next }, 1.0f);
        previous = next;
        yield();
    }

    g.setColour (juce::Colours::orange);
    // The two mains frequencies with their second and third harmonics. 180 is the rightmost mark
    // and carries the unit for the whole row.
    for (int f : { 50, 100, 150, 60, 120, 180 })
    {
        const float x = (float) (scale.pixelsPerHz * (f - scale.lowestShownHz));
        g.fillRect (x, 0.0f, 1.0f, baseY - 6.0f);
        g.drawSingleLineText (juce::String (f) + (f == 180 ? " Hz" : ""), (int) (x + 1.0f), (int) (baseY - 30.0f),
                              juce::Justification::left);
    }

    if (maxMarker)
    {
        int sum = 0;
        for (int bin : fftMaxBinHistory)
            sum += bin;
        // Whole-number division: bins 28, 28 and 30 give 86 / 3 = 28. During the first two passes
        // the initial zeros still pull the average, and with it the marker, to the left.
        const int average = sum / 3;
        const float x = (float) (average - scale.lowestShownBin) * scale.pixelsPerBin;

        g.setColour (juce::Colours::red);
        g.fillRect (x, 0.0f, 2.0f, baseY);
        const auto text =
            juce::String (fftPassMaximum) + ", " + juce::String ((int) (scale.hzPerBin * average)) + ", " + juce::String (average);
        g.drawSingleLineText (text, (int) (x + 4.0f), (int) baseY, juce::Justification::left);
    }
}

void TunerPicture::drawPowers (juce::Graphics& g, const DisplaySwitches& show, const std::vector<GoertzelBin>& bins,
                               const std::vector<StringState>& states)
{
    const long double baseY = baseline();
    const auto keptFont = g.getCurrentFont();
    auto smaller = keptFont;
    smaller.setHeight (keptFont.getHeightInPoints() / 1.1f);
    g.setFont (smaller);

    // A scale only shrinks, at once, to fit a larger value (until the next reset).
    const auto fit = [baseY] (long double value, long double& scale, long double& maxShown) {
        // A value of 0 never passes this test, even at LDBL_MAX, so the division below cannot be
        // by zero. With baseY at 196, a value of 4 sets the scale to 49 and so just reaches the
        // top.
        if (baseY - scale * value < 0)
        {
            scale = baseY / value;
            maxShown = value;
        }
    };

    if (show.showSpectrum)
        for (auto& bin : bins)
            fit (bin.power, spectrumScale, maxShownPower);
    else
        spectrumScale = LDBL_MAX;

    if (show.showThreshold)
        for (auto& s : states)
            fit (s.threshold, thresholdScale, maxShownThreshold);
    else
        thresholdScale = LDBL_MAX;

    // If power 4 set a scale of 49 and threshold 2 one of 98, both become 49 and both printed
    // maxima become 4. The threshold mark then sits 98 pixels up, half the height of the tallest
    // bar, so the two can be compared by eye.
    if (show.showSpectrum && show.showThreshold)
    {
        // Bars and threshold marks share one scale: the smaller one.
        if (spectrumScale > thresholdScale)
        {
            spectrumScale = thresholdScale;
            maxShownPower = maxShownThreshold;
        }
        else
        {
            thresholdScale = spectrumScale;
            maxShownThreshold = maxShownPower;
        }
    }
    yield();

    const int textBaseline = (int) smaller.getHeight();

    if (show.showSpectrum)
    {
        g.setColour (juce::Colours::violet);
        const auto text = scientific (maxShownPower);
        g.drawSingleLineText (text, image.getWidth() - (int) std::ceil (smaller.getStringWidthFloat (text)), textBaseline,
                              juce::Justification::left);
        for (auto& bin : bins)
        {
            const float height = (float) (bin.power * spectrumScale);
            g.fillRect (bin.xPosition, std::max (0.0f, (float) (baseY - bin.power * spectrumScale)), 2.0f, height);
        }
        yield();
    }

    if (show.showThreshold)
    {
        g.setColour (juce::Colours::blue);
        g.drawSingleLineText (scientific (maxShownThreshold), 0, textBaseline, juce::Justification::left);
        for (size_t i = 0; i < states.size() && i < stringLabels.size(); ++i)
        {
            // Rounded to a whole pixel so the one-pixel line stays sharp, and held at the top
            // edge.
            const float top = std::max (0.0f, (float) std::round ((double) (baseY - states[i].threshold * thresholdScale)));
            g.fillRect (stringLabels[i].x - 10.0f, top, 20.0f, 1.0f);
        }
        yield();
    }

    const auto now = clock();
    if (! lastScaleReset)
        lastScaleReset = now;
    // One nanosecond under 15 s with a strict comparison, so the reset also happens at exactly 15
    // s. It comes after the painting and takes effect in the next picture, where the scales are
    // fitted afresh.
    if (now - *lastScaleReset > std::chrono::nanoseconds (14999999999LL))
    {
        // Scales only shrink between resets; every 15 s they may grow back.
        lastScaleReset = now;
        spectrumScale = thresholdScale = LDBL_MAX;
        maxShownPower = maxShownThreshold = LDBL_MIN;
    }

    g.setFont (keptFont);
}

} // namespace corvane
