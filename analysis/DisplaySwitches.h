#pragma once

namespace corvane
{

/** What the picture shows; the Display Control panel's switches. Plain values,
    apart from the picture (JUCE graphics), so that what holds them (the engine)
    needs nothing that draws. */
struct DisplaySwitches
{
    bool spectrumEnabled = false;   // FFT curve, hum marks, maximum marker
    bool showSpectrum = true;       // Goertzel candidate bars
    bool showIndicators = true;     // string arrows
    bool showFFTMaxIndictr = false; // maximum marker with its text
    bool showStringsOffTuneValues = false;
    bool showThreshold = false;
    bool impulseTestMode = false; // suppresses the string arrows
    bool offTuneInCents = false;  // the cents view: a row per string on a fine cents scale, its cents ("+3.2 c") beside it
    bool strobe = false;          // the strobe view (before the cents view): stripes that drift with the cents (StrobeMotion)
    double inTuneCents = 2.0;     // every view: the in-tune colour only within ± this
    bool flatNoteNames = false;   // a single note's name spelled with flats ("Eb4"), as the tuning spells its labels

    bool operator== (const DisplaySwitches& o) const
    {
        return spectrumEnabled == o.spectrumEnabled && showSpectrum == o.showSpectrum && showIndicators == o.showIndicators &&
            showFFTMaxIndictr == o.showFFTMaxIndictr && showStringsOffTuneValues == o.showStringsOffTuneValues &&
            showThreshold == o.showThreshold && impulseTestMode == o.impulseTestMode && offTuneInCents == o.offTuneInCents &&
            strobe == o.strobe && inTuneCents == o.inTuneCents && flatNoteNames == o.flatNoteNames;
    }
};

} // namespace corvane
