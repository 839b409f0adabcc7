#pragma once

#include "CentsScale.h"
#include "DisplaySwitches.h"
#include "FrequencyScale.h"
#include "SingleNote.h"
#include "StrobeMotion.h"
#include "StringEvaluator.h"
#include "TunerSnapshot.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>

namespace corvane
{

/**
    Draws the tuner picture (TunerPictureSize) in one of three views:

    - the Hz view (the unit "Hz"): a frequency axis with a green mark per string
      and an arrow per detected string from its mark to the measured frequency;
      optionally the off-tune values, the FFT curve with mains-hum marks and its
      maximum, the candidate powers as bars and the strings' thresholds;
    - the cents view (the unit "cents"): one row per string, lowest at the top,
      with a cents scale (CentsScale: 15 px per cent within ± 10 c, compressed to
      ± 50 c), a mark drawn from the target to the reading that points the way to
      turn (right when flat, left when sharp; a plain bar when in tune), and the
      cents with a flat or sharp sign beside it;
    - the strobe view (the unit "strobe"): the cents view's rows with a band of
      stripes in place of the scale for each sounding string, drifting right
      when sharp and left when flat at one stripe a second per cent
      (StrobeMotion), still within 0.1 cent; the stripes move by the time
      between two pictures (`clock`), so a caller draws it as often as the
      display refreshes;
    - the single note, large, while one clear note sounds (SingleNoteReading): its
      name, its cents on a scale (in the strobe view a band of stripes), and the
      string it belongs to with the way to turn.

    In every view a reading's colour follows its cents: green within the in-tune
    tolerance, then orange shading to full red at 50 cents. A string that stops
    sounding fades out over two seconds; a reading that is an overtone of a lower
    string is drawn in dimmed grey ("3×E2").

    Keeps the state that carries from pass to pass (fades, the single note held
    over one missing pass, FFT scale history, bar scales, which strings were
    live). Used by the Tune tab on the message thread (drawing the engine's
    snapshots), by the offline analyser and by the plug-in's window.
*/
class TunerPicture
{
public:
    explicit TunerPicture (juce::Image& target);

    /** The six string marks: each string's note at its target's column in the
        current range (after a change of range or tuning). */
    void buildStringLabels (const FrequencyScale& scale, const std::vector<StringState>& states);

    /** Draws one pass. `fftMagnitudes` may be null when the spectrum is off;
        `note` is the pass's single clear note (not present during a strum). */
    bool draw (const DisplaySwitches& show, const FrequencyScale& scale, const double* fftMagnitudes,
               const std::vector<GoertzelBin>& readyBins, const std::vector<StringState>& states, const SingleNoteReading& note,
               bool newPass = true);

    /** The strobe view between two passes, at the display's frame rate: moves
        the stripes by the time since the last picture and draws the latest
        pass's readings again (`states` are that pass's), advancing nothing of
        the passes' own (fades, the note held over a missing pass). Draws
        nothing and returns false when nothing moves: another view, or no
        reading shown. */
    bool drawStrobeFrame (const DisplaySwitches& show, const std::vector<StringState>& states);

    /** Draws a snapshot (what the engine publishes after each pass, and between
        passes with the readings brought up to date). What carries from pass to
        pass (fades, the held note, the spectrum's scale) moves on only when the
        snapshot is of a new pass; between passes only the readings move. */
    /** Returns whether the picture changed: a new pass always draws; between
        passes, when nothing shown would change (a reading that moved less than
        its shown tenth of a cent and its mark's pixel, or the Hz view, whose
        values are the pass's), the picture is left as it is, so a caller
        repaints nothing. */
    bool draw (const DisplaySwitches& show, const TunerSnapshot& snapshot)
    {
        const bool newPass = snapshot.pass == 0 || snapshot.pass != drawnPass;
        drawnPass = snapshot.pass;
        return draw (show, snapshot.scale, snapshot.spectrumOrNull(), snapshot.bins, snapshot.strings, snapshot.note, newPass);
    }

    /** The string's live reading was drawn in the latest pass (its fade starts
        at the first pass without it). */
    bool isIndicatorLive (size_t string) const { return string < liveIndicators.size() && liveIndicators[string]; }

    /** Colour of a reading `cents` off its target: the in-tune green within
        ± inTuneCents, beyond it orange shading to full red at fullRedCents. */
    static juce::Colour indicatorColour (long double cents, double inTuneCents);
    static constexpr double fullRedCents = 50.0;
    static inline const juce::Colour inTuneColour { 0xff008000 };  // green
    static inline const juce::Colour offTuneColour { 0xfff08200 }; // orange, just beyond the tolerance
    static inline const juce::Colour fullRedColour { 0xffff0000 };

    /** An overtone of a lower string is drawn in this dimmed grey, with "3×E2" under it. */
    static juce::Colour overtoneColour() { return juce::Colours::grey.withAlpha (0.45f); }

    /** The text of a reading in cents ("+3.2 c", "0.0 c", "-12.5 c"). */
    static juce::String centsText (long double cents);

    /** The number under an arrow with off-tune values on ("+0.3", "0.0", "-1.0");
        " Hz" follows it in the picture. */
    static juce::String offTuneNumber (long double offset);

    /** What the single-note view says about the string a note belongs to:
        "E4 string, in tune", "E4 string, flat: tune up", "E4 string, one
        semitone flat: tune up", "A2 string, 2 semitones sharp: tune down". */
    static juce::String stringAdvice (const std::string& stringName, double stringCents, double inTuneCents);

    /** The cents view's places (CentsScale.h), also the strobe view's. */
    using CentsLayout = CentsViewLayout;

    /** A strobe's stripes: a coloured stripe and a gap, this many pixels together. */
    static constexpr int strobeStripePeriod = 32;
    static inline const juce::Colour strobeGapColour { 0xfff2f2f2 };

    /** The single-note view shows a note still for this many passes without one,
        so one missed pass does not flash the strings up. */
    static constexpr int notePassesHeld = 1;

    /** Called between drawing stages; the engine yields the processor there. */
    std::function<void()> yield = [] {};

    /** The clock of the 15-second scale reset (tests replace it). */
    std::function<std::chrono::steady_clock::time_point()> clock = [] { return std::chrono::steady_clock::now(); };

    struct StringLabel
    {
        float x;
        std::string label;
    };
    const std::deque<StringLabel>& getStringLabels() const { return stringLabels; }
    float getLabelFontHeight() const { return labelFontHeight; }

private:
    struct FadingIndicator
    {
        juce::uint32 colour = 0;
        float alpha = 0, alphaStep = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        bool done = false;
        long double cents = 0;
    };

    /** How a string is drawn in this pass, whatever the view. */
    struct StringLook
    {
        enum class Kind
        {
            none,
            live,
            fading,
            overtone
        } kind = Kind::none;
        juce::Colour colour;       // with the fade's alpha
        long double cents = 0;     // live or fading
        juce::Line<float> arrow;   // the Hz view's arrow (to the partial for an overtone)
        juce::String overtoneText; // "3×E2"
    };

    /** Everything a between-passes picture can change, as drawn: per string
        its look's kind and colour, its cents to the shown tenth and its mark's
        pixel, and the single note's. Two equal keys (with the same switches
        and string marks) draw the same picture. */
    struct ShownReading
    {
        int kind = 0;
        juce::uint32 colour = 0;
        long long tenths = 0;
        int markPixel = 0;
        bool operator== (const ShownReading& o) const
        {
            return kind == o.kind && colour == o.colour && tenths == o.tenths && markPixel == o.markPixel;
        }
    };
    struct ShownKey
    {
        DisplaySwitches show;
        std::array<ShownReading, numStrings> strings;
        ShownReading note;
        int noteName = -1;
        juce::String advice;
        bool equals (const ShownKey&) const;
    };
    ShownKey shownKey (const DisplaySwitches&, const std::vector<StringState>&, const SingleNoteReading* note) const;
    static ShownReading shownReading (int kind, juce::Colour, long double cents, const CentsScale&);
    /** The single-note view's cents scale, as wide as the picture allows. */
    CentsScale noteScale() const;

    struct ArrowRows
    {
        float top, middle, foot;
    };
    ArrowRows arrowRows() const;
    /** The bottom row of text and of the FFT curve and bars. */
    float baseline() const { return (float) image.getHeight() - 4.0f; }

    void updateFftHistory (const FrequencyScale&, const double* magnitudes);
    void drawStringLabels (juce::Graphics&);
    /** Advances each string's live, fading or overtone state by one pass. */
    void updateLooks (const FrequencyScale&, const std::vector<StringState>&, const DisplaySwitches&);
    void drawIndicators (juce::Graphics&, const std::vector<StringState>&, const DisplaySwitches&);
    void drawIndicatorText (juce::Graphics&, const StringState&, float labelX, const DisplaySwitches&);
    void drawOvertoneText (juce::Graphics&, const juce::String& text, float labelX);

    // The cents view and the single note (TunerPictureCents.cpp).
    void drawCentsView (juce::Graphics&, const std::vector<StringState>&, const DisplaySwitches&);
    void drawCentsHeader (juce::Graphics&);
    /** A cents scale across `area` with the tolerance band, and the mark of a reading when `look` has one. */
    void drawCentsGauge (juce::Graphics&, juce::Rectangle<float> area, const CentsScale&, double inTuneCents, const StringLook* look);
    void drawSingleNote (juce::Graphics&, const std::vector<StringState>&, const DisplaySwitches&, const SingleNoteReading&);

    // The strobe view (TunerPictureStrobe.cpp).
    /** Moves every strobe's stripes by the time since the last picture. */
    void advanceStrobes (const SingleNoteReading* note);
    void drawStrobeView (juce::Graphics&, const std::vector<StringState>&);
    /** Stripes across `area` at `phase` (in stripes), in `colour`. */
    void drawStrobeBand (juce::Graphics&, juce::Rectangle<float> area, double phase, juce::Colour colour);
    /** The note to show this pass, if any: a present reading, or the last one for notePassesHeld passes. */
    const SingleNoteReading* noteToShow (const SingleNoteReading&, size_t numStates);
    void drawFft (juce::Graphics&, const FrequencyScale&, const double* magnitudes, bool maxMarker);
    void drawPowers (juce::Graphics&, const DisplaySwitches&, const std::vector<GoertzelBin>&, const std::vector<StringState>&);

    juce::Image& image;
    juce::Font labelFont;
    float labelFontHeight = 0;
    std::deque<StringLabel> stringLabels;

    std::deque<int> fftMaxBinHistory { 0, 0, 0 };
    std::deque<float> fftScaleHistory { 0, 0, 0, 0, 0 };
    float fftScale = 0;
    float fftPassMaximum = 0;
    FadingIndicator fadingIndicators[numStrings];
    std::array<StringLook, numStrings> looks;
    std::array<bool, numStrings> liveIndicators {}; // per string: drawn live in the latest pass
    std::array<StrobeMotion, numStrings> stringStrobes;
    StrobeMotion noteStrobe;
    std::optional<std::chrono::steady_clock::time_point> lastStrobePicture;
    SingleNoteReading heldNote;
    int passesWithoutNote = 0;
    long drawnPass = 0;               // the pass of the snapshot drawn last
    std::optional<ShownKey> drawnKey; // what the last picture shows; reset when the marks change
    bool advancing = true;            // this drawing is of a new pass
    long double spectrumScale, maxShownPower, thresholdScale, maxShownThreshold;
    std::optional<std::chrono::steady_clock::time_point> lastScaleReset; // set at the first pass
};

} // namespace corvane
