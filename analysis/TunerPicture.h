#pragma once

#include "FrequencyScale.h"
#include "StringEvaluator.h"

#include <juce_graphics/juce_graphics.h>

#include <chrono>
#include <deque>
#include <optional>
#include <functional>

namespace corvane
{

/** What the picture shows; the Display Control panel's switches. */
struct DisplaySwitches
{
    bool spectrumEnabled = false;   // FFT curve, hum marks, maximum marker
    bool showSpectrum = true;       // Goertzel candidate bars
    bool showIndicators = true;     // string arrows
    bool showFFTMaxIndictr = false; // maximum marker with its text
    bool showStringsOffTuneValues = false;
    bool showThreshold = false;
    bool impulseTestMode = false; // suppresses the string arrows
    bool offTuneInCents = false;  // the text under an arrow is its cents ("+3.2 c") and its colour follows them
    double inTuneCents = 2.0;     // within ± this an arrow is plain green (cents only)
};

/**
    Draws the tuner picture (TunerPictureSize): a frequency axis with a green mark per
    string, an arrow per detected string from its mark to the measured frequency,
    coloured from green (in tune) to red, fading out over two seconds once the
    string stops sounding; a dimmed grey arrow to the partial for a string whose
    reading is an overtone of a lower string ("3×E2"); optionally the off-tune values, the FFT curve with
    mains-hum marks and its maximum, the candidate powers as bars and the
    strings' thresholds.

    Keeps the state that carries from pass to pass (fades, FFT scale history,
    bar scales). Used by the engine's analysis thread (under the message-manager
    lock, so paint never sees a half-drawn image) and by the offline analyser.
*/
class TunerPicture
{
public:
    explicit TunerPicture (juce::Image& target);

    /** The six string marks: each string's note at its target's column in the
        current range (after a change of range or tuning). */
    void buildStringLabels (const FrequencyScale& scale, const std::vector<StringState>& states);

    /** Draws one pass. `fftMagnitudes` may be null when the spectrum is off. */
    void draw (const DisplaySwitches& show, const FrequencyScale& scale, const double* fftMagnitudes,
               const std::vector<GoertzelBin>& readyBins, std::vector<StringState>& states);

    /** Colour of an indicator for an off-tune value in Hz. */
    static juce::Colour indicatorColour (long double offset);

    /** An overtone of a lower string is drawn in this dimmed grey, with "3×E2" under it. */
    static juce::Colour overtoneColour() { return juce::Colours::grey.withAlpha (0.45f); }

    /** Colour of an indicator for an off-tune value in cents: plain green within
        ± inTuneCents, then shading to full red at fullRedCents. */
    static juce::Colour indicatorColourCents (long double cents, double inTuneCents);
    static constexpr double fullRedCents = 50.0;

    /** The text under an arrow in cents ("+3.2 c", "0.0 c", "-12.5 c"). */
    static juce::String centsText (long double cents);

    /** The number under an arrow with off-tune values on ("+0.3", "0.0", "-1.0");
        " Hz" follows it in the picture. */
    static juce::String offTuneNumber (long double offset);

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
    };

    struct ArrowRows
    {
        float top, middle, foot;
    };
    ArrowRows arrowRows() const;
    /** The bottom row of text and of the FFT curve and bars. */
    float baseline() const { return (float) image.getHeight() - 4.0f; }

    void updateFftHistory (const FrequencyScale&, const double* magnitudes);
    void drawStringLabels (juce::Graphics&);
    void drawIndicators (juce::Graphics&, const FrequencyScale&, std::vector<StringState>&, const DisplaySwitches&);
    void drawIndicatorText (juce::Graphics&, const StringState&, float labelX, const DisplaySwitches&);
    void drawOvertone (juce::Graphics&, const FrequencyScale&, const StringState& s, const StringState& lower, float labelX);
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
    long double spectrumScale, maxShownPower, thresholdScale, maxShownThreshold;
    std::optional<std::chrono::steady_clock::time_point> lastScaleReset; // set at the first pass
};

} // namespace corvane
