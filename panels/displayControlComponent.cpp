/*
 * Controls what the tuner display shows and how sound is framed, averaged and compared with a
 * threshold. Widget callbacks call the engine's setters, and the engine's events come back to
 * refresh the lists and texts. loadSettings has to run before the rate and frame events count: it
 * brings the stored settings into both widgets and engine, then sets settingsLoaded. Several
 * toggles switch each other through synchronous notifications, so buttonClicked can run again
 * inside itself and the order of steps in its branches matters.
 */
#include "displayControlComponent.h"

#include "analysis/FrequencyScale.h"
#include "analysis/formatFixed.h"
#include "config/SettingsKeys.h"
#include "config/ThresholdSettings.h"
#include "ui/DisplayShape.h"
#include "ui/Layout.h"
#include "ui/PanelColours.h"
#include "ui/PanelWidgets.h"

namespace
{
namespace key = corvane::settingsKeys::display;
using Shown = corvane::TunerEngine::ShownLayer;
using corvane::ShownRange;

// Half the analysis rate, cut to whole hertz and held in 16 bits: 11025 gives 5512, and the
// largest possible result is 65535.
int nyquistOf (double analysisRate)
{
    return (int) (juce::uint16) (int) (analysisRate * 0.5);
}

/** Leading number of a list item's text ("0.341" -> 0.341), 0 when none. */
double selectedSeconds (const juce::ComboBox& list)
{
    // Reads the text shown, so the value has only the three decimals of the list. That is enough
    // to find the nearest entry after a refill.
    return list.getSelectedId() == 0 ? 0.0 : list.getText().getDoubleValue();
}
} // namespace

// Builds the widgets without reading the settings. The link registers this panel as the engine's
// listener, so events can arrive before loadSettings has run.
displayControlComponent::displayControlComponent (std::shared_ptr<xmlCorvaneConfig> config, std::shared_ptr<zorLookAndFeel> laf,
                                                  std::weak_ptr<corvane::TunerEngine> tunerEngine)
    : lookAndFeel (std::move (laf)),
      settings (std::move (config), corvane::settingsKeys::section::display),
      engineLink (std::move (tunerEngine), this)
{
    using namespace corvane::ui;
    const auto toggle = [this] (juce::ToggleButton& b, const char* id, const char* text, int x, int y, int w, int h, int focusOrder) {
        addToggle (*this, b, id, { x, y, w, h }, this);
        b.setButtonText (text);
        // An order of 0 leaves the toggle without an explicit place in the focus sequence.
        if (focusOrder > 0)
            b.setExplicitFocusOrder (focusOrder);
    };
    const auto label = [this] (juce::Label& l, const char* id, const juce::String& text, int x, int y, int w, int h) {
        addLabel (*this, l, id, text, { x, y, w, h });
    };
    const auto stepper = [this] (juce::Slider& s, const char* id, int x, int y, int low, int high, int focusOrder) {
        addStepper (*this, s, id, low, high, 1.0, { x, y }, this);
        // The number is shown by a separate value box, made further down for each stepper.
        s.setTextBoxStyle (juce::Slider::NoTextBox, false, 56, 24);
        s.setExplicitFocusOrder (focusOrder);
    };
    const auto list = [this] (juce::ComboBox& c, const char* id, int x, int y) {
        addList (*this, c, id, { x, y, 86, 24 }, juce::Justification::centredRight, this);
        c.setTextWhenNothingSelected ({});
        c.setTextWhenNoChoicesAvailable ("(no choices)");
    };

    addGroup (*this, freqRangeGroup, "freqRangeGroupComponent", "Frequency range", { 0, 298, 320, 136 });
    addGroup (*this, showGroup, "ShowGroupComponent", "Show", { 0, 190, 320, 106 });
    addGroup (*this, averageGroup, "averageGroupComponent", "Average string tone calculations over", { 0, 100, 320, 88 });
    addGroup (*this, bgsoundExclusionGroup, "bgsoundExclusionGroupComponent", "Background sounds exclusion threshold  ", { 0, 8, 320, 88 });

    toggle (showFFTToggle, "showFFTToggleButton", "FFT", 119, 233, 55, 25, 9);
    toggle (showSpectrumToggle, "showSpectrumToggleButton", "Spectrum", 10, 233, 94, 25, 8);

    addValueField (*this, thresholdTextEditor, "thresholdTextEditor", { 10, 27, 102, 24 });
    // The false suppresses the change message, so this text doesn't count as an edit by the user.
    thresholdTextEditor.setText ("Latest Adapt.", false);
    thresholdTextEditor.setExplicitFocusOrder (4);

    toggle (showFilterToggle, "showFilterToggleButton", "filter", 183, 260, 78, 25, 11);
    label (noSecondsSoundPerCalcLabel, "noSecondsSoundPerCalcLabel", "Seconds sound per calculation.", 99, 151, 221, 24);
    list (noSecondsSoundPerCalcComboBox, "noSecondsSoundPerCalcComboBox", 10, 151);
    noSecondsSoundPerCalcComboBox.setExplicitFocusOrder (5);
    toggle (showIndicatorsToggle, "showIndicatorsToggleButton", "Indicators", 10, 206, 133, 25, 5);
    showIndicatorsToggle.setToggleState (true, juce::dontSendNotification);
    toggle (showFFTMaxIndictrToggle, "showFFTMaxIndictrToggleButton", "FFT max indicator", 10, 260, 136, 25, 10);
    toggle (stringsOffTuneValuesToggle, "stringsOffTuneValuesToggleButton", "strings off tune values (Hz)", 119, 206, 176, 25, 7);

    autoCalibrateButton.setComponentID ("autoCalibrateTextButton");
    autoCalibrateButton.setButtonText ("Auto Calibrate");
    autoCalibrateButton.addListener (this);
    autoCalibrateButton.setBounds (139, 27, 107, 24);
    addAndMakeVisible (autoCalibrateButton);

    label (labelLowestFreq, "labelLowestFreq", "Low frequency (1..69)", 5, 314, 189, 24);
    // The default low frequency is this stepper's upper limit, and the default high frequency is
    // the lower limit of the next one. The shown range can therefore be widened from its defaults
    // but not made narrower with the steppers.
    stepper (sliderLowestFreq, "sliderLowestFreq", 66, 338, ShownRange::lowestHzFloor, ShownRange::defaultLowestHz, 1);
    stepper (sliderHighestFreq, "sliderHighestFreq", 66, 397, ShownRange::defaultHighestHz, ShownRange::highestHzCeiling, 2);
    label (labelHighstFreq, "labelHighstFreq", "High frequency (343 .. 441)", 5, 370, 221, 24);
    label (calculationsLabel, "calculationsLabel", "calculations\n", 124, 117, 96, 24);
    stepper (averageSider, "averageSider", 66, 117, 1, 40, 3);
    toggle (adaptiveToggle, "adaptiveToggleButton", "Adaptive", 10, 61, 83, 24, 0);
    adaptiveToggle.setToggleState (true, juce::dontSendNotification);
    list (adaptiveNoSecondsComboBox, "adaptiveNoSecondsComboBox", 100, 61);
    label (adaptiveNoSecondsLabel, "adaptiveNoSecondsLabel", "Seconds sound in calcs.", 190, 61, 130, 24);
    toggle (thresholdToggle, "thresholdToggleButton", "Threshold", 183, 233, 112, 25, 0);

    const auto valueBox = [this] (juce::Slider& s, int x, int y, int h) {
        auto box = addValueBox (*this, s, { x, y, 50, h });
        // Not editable: the number follows its stepper and can't be typed.
        box->setEditable (false, false, false);
        return box;
    };
    lowestFreqValueLabel = valueBox (sliderLowestFreq, 10, 338, 20);
    highestFreqValueLabel = valueBox (sliderHighestFreq, 10, 397, 20);
    averageValueLabel = valueBox (averageSider, 10, 117, 24);

    // Has to come last: the size change calls resized and so layOut, which places the value boxes
    // created just above.
    setSize (310, 460);
}

displayControlComponent::~displayControlComponent()
{
    lookAndFeel.reset();
}

void displayControlComponent::paint (juce::Graphics& g)
{
    g.fillAll (corvane::colours::panelBackground);
}

void displayControlComponent::resized()
{
    layOut (corvane::ui::mainDisplayIsPortrait());
}

void displayControlComponent::layOut (bool portrait)
{
    showFFTToggle.setBounds (119, 233, 55, 25);
    showSpectrumToggle.setBounds (10, 233, 94, 25);
    showFilterToggle.setBounds (183, 260, 78, 25);
    showFFTMaxIndictrToggle.setBounds (10, 260, 136, 25);
    stringsOffTuneValuesToggle.setBounds (119, 206, 176, 25);

    const auto size = portrait ? corvane::layout::displayTabPortrait : corvane::layout::displayTab;
    // Changing the size inside resized calls layOut once more. The second pass ends it, because
    // the size is then already right and JUCE calls resized only for a real change.
    setBounds (getX(), getY(), size.width, size.height);
    // Only the frequency group and its widgets move. The first rectangle of each row puts them
    // below the other groups, the second puts them to the right.
    corvane::ui::placeFor (portrait,
                           {
                               { &freqRangeGroup, { 0, 298, 320, 136 }, { 323, 8, 203, 128 } },
                               { &labelLowestFreq, { 5, 314, 189, 24 }, { 325, 20, 199, 24 } },
                               { &sliderLowestFreq, { 66, 338, 55, 24 }, { 391, 44, 55, 24 } },
                               { lowestFreqValueLabel.get(), { 10, 338, 50, 20 }, { 335, 44, 50, 24 } },
                               { &labelHighstFreq, { 5, 370, 221, 24 }, { 325, 72, 200, 24 } },
                               { &sliderHighestFreq, { 66, 397, 55, 24 }, { 391, 99, 55, 24 } },
                               { highestFreqValueLabel.get(), { 10, 397, 50, 20 }, { 335, 99, 50, 24 } },
                           });
}

//==============================================================================
void displayControlComponent::showRangeValues()
{
    auto* e = engine();
    if (e == nullptr)
        return;
    // Silent, because sliderValueChanged calls this method to show what the engine accepted and a
    // notification would lead back there.
    sliderLowestFreq.setValue (e->getLowestShownHz(), juce::dontSendNotification);
    sliderHighestFreq.setValue (e->getHighestShownHz(), juce::dontSendNotification);
    lowestFreqValueLabel->setText (formatFixed (e->getLowestShownHz(), 0), juce::dontSendNotification);
    highestFreqValueLabel->setText (formatFixed (e->getHighestShownHz(), 0), juce::dontSendNotification);
}

void displayControlComponent::loadSettings()
{
    auto* e = engine();
    if (e == nullptr)
        return;
    // Runs buttonClicked before it returns if the state changes, so the engine and the dependent
    // toggles are up to date at the next line.
    const auto send = [] (juce::ToggleButton& b, bool on) { b.setToggleState (on, juce::sendNotificationSync); };

    showRangeValues();

    const int n = settings.readInt (key::calcsInAverage);
    if (n > 0)
        e->setNoCalcsInAverage (n);
    averageSider.setValue (n, juce::dontSendNotification);
    averageValueLabel->setText (formatFixed (n, 0), juce::dontSendNotification);

    thresholdTextEditor.setSelectAllWhenFocused (true);
    // At most six characters, with no minus sign or letters. The filter applies to typing and not
    // to setText, so the longer mode texts still fit. The true hands the filter over to the
    // editor, which deletes it.
    thresholdTextEditor.setInputFilter (new juce::TextEditor::LengthAndCharacterRestriction (6, "1234567890 .,"), true);
    thresholdTextEditor.addListener (this);

    using corvane::ThresholdSource;
    // One stored number holds either a typed threshold or a mode. sourceOf tells which; if it
    // returns false, the toggle, the field and the engine's threshold stay as they are.
    const double v = settings.readDouble (corvane::thresholdSettings::globalKey);
    ThresholdSource source;
    if (corvane::thresholdSettings::sourceOf (v, source))
    {
        const bool adaptive = source == ThresholdSource::adaptive;
        adaptiveToggle.setToggleState (adaptive, juce::dontSendNotification);
        if (source == ThresholdSource::typed)
        {
            e->setThresholdForAllStrings (v);
            thresholdTextEditor.setText (formatFixed (v, 3), false);
        }
        else
        {
            // Switches adaptive mode off for both other modes, the calibrated and the latest
            // adapted threshold.
            e->setAdaptiveThreshold (adaptive);
            showThresholdSource (source);
        }
    }

    e->setShown (Shown::threshold, settings.readBool (key::showThreshold));
    thresholdToggle.setToggleState (e->isShown (Shown::threshold), juce::dontSendNotification);

    showFrequencyRangeTexts (e->getAnalysisSampleRate(), ShownRange::defaultLowestHz, ShownRange::defaultHighestHz);

    noSecondsSoundPerCalcComboBox.clear (juce::dontSendNotification);
    int unused = 0;
    // Only the entries are wanted here. The selection comes from the stored order below, so the
    // nearest one is ignored. Without a rate the list stays empty.
    fillFftOrderList (e->getAnalysisSampleRate() > 0 ? 1.0 / e->getAnalysisSampleRate() : 0.0, -1.0, unused);

    int k = settings.readInt (key::fftOrder);
    if (noSecondsSoundPerCalcComboBox.getNumItems() > 0 && noSecondsSoundPerCalcComboBox.indexOfItemId (k) < 0)
    {
        // A hand-edited file may hold any order (26 would ask for gigabytes of
        // FFT buffers): only what the list offers for this rate is taken.
        k = defaultFftOrder; // stored by the engine below
    }
    // Set before the toggles below: if they end a filter display that is on, its branch in
    // buttonClicked selects this order again.
    fftOrderBeforeFilter = k;
    if (k > 0)
        e->setFftOrder (k);
    noSecondsSoundPerCalcComboBox.setSelectedId (k, juce::dontSendNotification);

    // Set silently, so buttonClicked doesn't run. The two calls after it do the same work as its
    // branch for this toggle.
    showIndicatorsToggle.setToggleState (settings.readBool (key::showIndicators), juce::dontSendNotification);
    endFilterDisplayWhen (showIndicatorsToggle.getToggleState());
    e->setShown (Shown::indicators, showIndicatorsToggle.getToggleState());

    showSpectrumToggle.setToggleState (settings.readBool (key::showSpectrum), juce::dontSendNotification);
    endFilterDisplayWhen (showSpectrumToggle.getToggleState());
    e->setShown (Shown::spectrum, showSpectrumToggle.getToggleState());

    showFFTToggle.setToggleState (settings.readBool (key::showFft), juce::dontSendNotification);
    // With the FFT off, neither the filter display nor the maximum indicator may stay on.
    if (! showFFTToggle.getToggleState())
    {
        send (showFilterToggle, false);
        if (showFFTMaxIndictrToggle.getToggleState())
            send (showFFTMaxIndictrToggle, false);
    }
    e->setSpectrumEnabled (showFFTToggle.getToggleState());

    showFFTMaxIndictrToggle.setToggleState (settings.readBool (key::showFftMaxIndicator), juce::dontSendNotification);
    // The maximum indicator needs the FFT. Settings with the indicator on and the FFT off
    // therefore end with both on.
    if (showFFTMaxIndictrToggle.getToggleState() && ! showFFTToggle.getToggleState())
        send (showFFTToggle, true);
    e->setShown (Shown::fftMaxIndicator, showFFTMaxIndictrToggle.getToggleState());

    const bool values = settings.readBool (key::showOffTuneValues);
    stringsOffTuneValuesToggle.setToggleState (values, juce::dontSendNotification);
    e->setShown (Shown::offTuneValues, values);

    // From now on the lists follow the engine's changes; the adaptive list is
    // filled once the frame length is known (here, or when a rate arrives).
    settingsLoaded = true;
    if (e->hasSampleRate() && ! adaptiveChoicesShown)
        initAdaptiveWindowChoices (e->getSecondsPerFrame());
}

void displayControlComponent::analysisRateChanged()
{
    auto* e = engine();
    if (e == nullptr || ! settingsLoaded)
        return; // loadSettings reads the rate itself
    const double analysisRate = e->getAnalysisSampleRate();
    // A refill keeps the frame's length in seconds as near as it can, so the order itself may
    // change with the rate.
    refillFftOrderChoices (1.0 / analysisRate); // may choose another order: frameDurationChanged follows
    updateFrequencyRange (analysisRate);
}

void displayControlComponent::frameDurationChanged()
{
    auto* e = engine();
    if (e == nullptr || ! settingsLoaded)
        return;
    // The first fill starts from the stored frame count, later ones from the seconds now selected.
    // The first can happen here when no sample rate was known at loading.
    if (adaptiveChoicesShown)
        refillAdaptiveWindowChoices (e->getSecondsPerFrame());
    else if (e->hasSampleRate())
        initAdaptiveWindowChoices (e->getSecondsPerFrame());
}

void displayControlComponent::thresholdSourceChanged (corvane::ThresholdSource source)
{
    showThresholdSource (source);
}

void displayControlComponent::backgroundMeasurementStarted()
{
    showThresholdSource (corvane::ThresholdSource::autoCalibrated);
}

void displayControlComponent::backgroundMeasurementFinished()
{
    auto* e = engine();
    // Outside adaptive mode the field keeps the text set when the measurement started.
    if (e != nullptr && e->isAdaptive())
        showThresholdSource (corvane::ThresholdSource::adaptive);
    // Undoes the disabling done by the "Auto Calibrate" click, also when the engine is already
    // gone.
    adaptiveToggle.setEnabled (true);
}

void displayControlComponent::showFrequencyRangeTexts (double analysisRate, int lowestMaximum, int highestMinimum)
{
    labelLowestFreq.setText ("Lowest frequency (1 .. " + juce::String (lowestMaximum) + ")", juce::dontSendNotification);
    labelHighstFreq.setText ("Highest frequency (" + juce::String (highestMinimum) + " ... " + juce::String (nyquistOf (analysisRate)) +
                                 ")",
                             juce::dontSendNotification);
}

void displayControlComponent::updateFrequencyRange (double analysisRate)
{
    auto* e = engine();
    if (e == nullptr)
        return;
    showFrequencyRangeTexts (analysisRate, ShownRange::defaultLowestHz, ShownRange::defaultHighestHz);
    sliderLowestFreq.setRange (ShownRange::lowestHzFloor, ShownRange::defaultLowestHz, 1);
    sliderLowestFreq.setValue (e->getLowestShownHz(), juce::dontSendNotification);
    // The low frequency lies below this slider's range, so the slider stops at its lower limit.
    // That value is valid in the old range and the new one, so setRange doesn't have to move it.
    sliderHighestFreq.setValue (e->getLowestShownHz(), juce::dontSendNotification); // parks it at its minimum
    sliderHighestFreq.setRange (ShownRange::defaultHighestHz, nyquistOf (analysisRate), 1);
    // The slider first limits the value to the new range, and sliderValueChanged then passes it to
    // the engine. If 6000 Hz was shown and the new ceiling is 5512, the engine receives 5512.
    sliderHighestFreq.setValue (e->getHighestShownHz(), juce::sendNotificationAsync);
}

//==============================================================================
void displayControlComponent::fillFftOrderList (double secondsPerSample, double nearestTo, int& nearestOrder)
{
    noSecondsSoundPerCalcComboBox.clear (juce::dontSendNotification);
    // Without a rate the list stays empty and nearestOrder keeps the caller's value.
    if (secondsPerSample <= 0.0)
        return;

    double bestDistance = 0.0;
    nearestOrder = 0;
    // Starts at 32 samples and stops at the first frame longer than 5 seconds. At 11025 samples
    // per second, order 15 lasts 2.972 s and order 16 would last 5.944 s, so 5 to 15 are offered.
    // The item id is the order itself.
    for (int order = 5;; ++order)
    {
        const double seconds = (double) (1 << order) * secondsPerSample;
        if (seconds > 5.0)
            break;
        noSecondsSoundPerCalcComboBox.addItem (formatFixed (seconds, 3), order);
        const double distance = std::abs (seconds - nearestTo);
        // The first entry is taken without comparison. After that only a smaller distance wins, so
        // a tie keeps the shorter frame.
        if (nearestOrder == 0 || distance < bestDistance)
        {
            nearestOrder = order;
            bestDistance = distance;
        }
    }
}

void displayControlComponent::refillFftOrderChoices (double secondsPerAnalysisSample)
{
    // Read before the refill clears the list. Order 12 at 11025 samples per second shows 0.372; at
    // 22050 the nearest entry is order 13, again 0.372. With nothing selected this is 0 and the
    // shortest frame wins.
    const double current = selectedSeconds (noSecondsSoundPerCalcComboBox);
    int order = 0;
    fillFftOrderList (secondsPerAnalysisSample, current, order);
    if (order == 0)
        return;
    // Silent, because the engine is told directly just below; a notification would send the order
    // twice.
    noSecondsSoundPerCalcComboBox.setSelectedId (order, juce::dontSendNotification);
    if (auto* e = engine())
        e->setFftOrder (order);
}

int displayControlComponent::fillAdaptiveList (float s, const std::function<bool (int, int)>& isNearer)
{
    adaptiveNoSecondsComboBox.clear (juce::dontSendNotification);
    if (s <= 0.0f)
        return 0;

    // Entries lie about 6 seconds apart. With 0.5 s per frame the step is 12, giving 1, 13, 25 and
    // so on up to 121 frames, or 60.5 s. The minimum of 1 matters for frames longer than 12 s,
    // where the step would round to 0 and the loop would never end.
    const int step = std::max (1, juce::roundToInt (6.0f / s));
    int chosen = 0;
    for (int d = 1;; d += step)
    {
        // The id is the number of frames, which comboBoxChanged passes on as it is.
        adaptiveNoSecondsComboBox.addItem (formatFixed ((float) d * s, 3), d);
        // The caller decides what near means: frame counts at the first fill, seconds at a refill.
        // The first entry is always taken, so a result of 0 means that no frame length was given.
        if (chosen == 0 || isNearer (d, chosen))
            chosen = d;
        // Tested after adding, so the list ends with the first entry of 60 seconds or more and has
        // at least one.
        if ((float) d * s >= 60.0f)
            break;
    }
    return chosen;
}

void displayControlComponent::initAdaptiveWindowChoices (float secondsPerFrame)
{
    const int stored = settings.readInt (key::adaptiveWindowFrames);
    // The stored count may not be on offer for this frame length. With 0.5 s per frame and 20
    // stored, the choice is between 13 and 25, and 25 is nearer.
    const int target = stored > 0 ? stored : 3;

    const int chosen =
        fillAdaptiveList (secondsPerFrame, [target] (int d, int best) { return std::abs (d - target) < std::abs (best - target); });
    if (chosen == 0)
        return;

    // Set only once the list has entries, so a call without a frame length leaves the first fill
    // to a later event.
    adaptiveChoicesShown = true;
    if (auto* e = engine())
        e->setAdaptiveWindowBuffers (chosen);
    adaptiveNoSecondsComboBox.setSelectedId (chosen, juce::sendNotificationAsync);
}

void displayControlComponent::refillAdaptiveWindowChoices (float secondsPerFrame)
{
    // Must be read before the list is cleared. If 25 frames of 0.5 s were selected and a frame now
    // lasts 1 s, the nearest to 12.5 s is 13 frames.
    const float current = (float) selectedSeconds (adaptiveNoSecondsComboBox);
    const int chosen = fillAdaptiveList (secondsPerFrame, [current, secondsPerFrame] (int d, int best) {
        return std::abs ((float) d * secondsPerFrame - current) < std::abs ((float) best * secondsPerFrame - current);
    });
    if (chosen == 0)
        return;

    adaptiveNoSecondsComboBox.setSelectedId (chosen, juce::dontSendNotification);
    // A rate change refills the list twice (for the rate, then for the frame
    // order it chose): the engine writes the file only when the number changes.
    if (auto* e = engine())
        e->setAdaptiveWindowBuffers (chosen);
}

void displayControlComponent::showThresholdSource (corvane::ThresholdSource source)
{
    using corvane::ThresholdSource;
    switch (source)
    {
        case ThresholdSource::autoCalibrated: thresholdTextEditor.setText ("Auto Calibr.", false); break;
        case ThresholdSource::adaptive: thresholdTextEditor.setText ("Adaptive", false); break;
        case ThresholdSource::latestAdapted: thresholdTextEditor.setText ("Latest Adapt.", false); break;
        case ThresholdSource::typed: break; // the field shows what was typed
    }
}

void displayControlComponent::endFilterDisplayWhen (bool excludingSwitchOn)
{
    // "Spectrum" and "Indicators" exclude the filter display.
    if (excludingSwitchOn && showFilterToggle.getToggleState())
        showFilterToggle.setToggleState (false, juce::sendNotificationSync);
}

//==============================================================================
void displayControlComponent::buttonClicked (juce::Button* button)
{
    // Also called through send from inside its own branches. A toggle whose state doesn't change
    // sends nothing, which ends such chains.
    auto* e = engine();
    if (e == nullptr)
        return;
    const bool s = button->getToggleState();
    const auto send = [] (juce::ToggleButton& b, bool on) { b.setToggleState (on, juce::sendNotificationSync); };

    if (button == &showFFTToggle)
    {
        if (! s)
        {
            // Ends the displays that depend on the FFT before the engine is told to stop it.
            send (showFilterToggle, false);
            if (showFFTMaxIndictrToggle.getToggleState())
                send (showFFTMaxIndictrToggle, false);
        }
        e->setSpectrumEnabled (s);
    }
    else if (button == &showSpectrumToggle)
    {
        endFilterDisplayWhen (s);
        e->setShown (Shown::spectrum, s);
    }
    else if (button == &showFilterToggle)
    {
        e->setImpulseTestMode (s);
        if (s)
        {
            // Each state is noted before the line that changes it, so that switching the filter
            // display off can bring it back. The display itself runs with the FFT on and the
            // spectrum and indicators off.
            fftOrderBeforeFilter = noSecondsSoundPerCalcComboBox.getSelectedId();
            fftStateBeforeFilter = showFFTToggle.getToggleState();
            send (showFFTToggle, true);
            spectrumStateBeforeFilter = showSpectrumToggle.getToggleState();
            send (showSpectrumToggle, false);
            indicatorsStateBeforeFilter = showIndicatorsToggle.getToggleState();
            send (showIndicatorsToggle, false);
            // Chooses an FFT frame as long as one audio block: 512 samples give order 9. Other
            // sizes round down, so 1000 gives 9 too. Without a known block size the result is 0,
            // which selects nothing, and comboBoxChanged then leaves the engine's order alone.
            const int blockOrder = e->getAudioBufferSize() > 0 ? (int) std::log2 ((double) e->getAudioBufferSize()) : 0;
            noSecondsSoundPerCalcComboBox.setSelectedId (blockOrder, juce::sendNotificationAsync);
        }
        else
        {
            send (showFFTToggle, fftStateBeforeFilter);
            send (showSpectrumToggle, spectrumStateBeforeFilter);
            send (showIndicatorsToggle, indicatorsStateBeforeFilter);
            // The engine gets the order later, when the notification reaches comboBoxChanged,
            // after this branch has restored the toggles.
            noSecondsSoundPerCalcComboBox.setSelectedId (fftOrderBeforeFilter, juce::sendNotificationAsync);
        }
    }
    else if (button == &showIndicatorsToggle)
    {
        endFilterDisplayWhen (s);
        e->setShown (Shown::indicators, s);
    }
    else if (button == &showFFTMaxIndictrToggle)
    {
        // Switches the FFT on first. This can't loop, since the branch for the FFT touches the
        // indicator only when the FFT goes off.
        if (s && ! showFFTToggle.getToggleState())
            send (showFFTToggle, true);
        e->setShown (Shown::fftMaxIndicator, s);
    }
    else if (button == &stringsOffTuneValuesToggle)
    {
        e->setShown (Shown::offTuneValues, s);
    }
    else if (button == &autoCalibrateButton)
    {
        e->startBackgroundMeasurement();
        // If adaptive mode was on, this calls setAdaptiveThreshold (false) at once. The toggle
        // then stays disabled until backgroundMeasurementFinished, so the mode can't be changed
        // here during the measurement.
        send (adaptiveToggle, false);
        adaptiveToggle.setEnabled (false);
    }
    else if (button == &adaptiveToggle)
    {
        e->setAdaptiveThreshold (s);
    }
    else if (button == &thresholdToggle)
    {
        e->setShown (Shown::threshold, s);
    }
}

void displayControlComponent::comboBoxChanged (juce::ComboBox* box)
{
    auto* e = engine();
    if (e == nullptr)
        return;
    const int id = box->getSelectedId();

    if (box == &noSecondsSoundPerCalcComboBox)
    {
        // Id 0 means that nothing is selected, which is no order to set.
        if (id > 0)
            e->setFftOrder (id);
    }
    else if (box == &adaptiveNoSecondsComboBox)
    {
        e->setAdaptiveWindowBuffers (id);
    }
}

void displayControlComponent::sliderValueChanged (juce::Slider* slider)
{
    auto* e = engine();
    if (e == nullptr)
        return;

    if (slider == &sliderLowestFreq || slider == &sliderHighestFreq)
    {
        // Both limits go together, whichever slider moved, because the engine takes them as one
        // range.
        e->setShownFrequencyRange ((int) sliderLowestFreq.getValue(), (int) sliderHighestFreq.getValue());
        showRangeValues(); // a refused range snaps back
    }
    else if (slider == &averageSider)
    {
        const int n = (int) averageSider.getValue();
        if (n > 0)
            e->setNoCalcsInAverage (n);
        // Read back from the engine, so the stepper and its box show the count in use.
        averageSider.setValue (e->getNoCalcsInAverage(), juce::dontSendNotification);
        averageValueLabel->setText (formatFixed (averageSider.getValue(), 0), juce::dontSendNotification);
    }
}

void displayControlComponent::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    // Serves the Return key and the loss of focus, told apart by the flag. Only Return selects the
    // text, ready to be typed over. The flag is cleared first, so the next Return counts as one.
    if (applyingOnFocusLoss)
    {
        applyingOnFocusLoss = false;
        applyThresholdField();
        return;
    }
    applyThresholdField();
    editor.selectAll();
}

void displayControlComponent::textEditorTextChanged (juce::TextEditor&)
{
    thresholdFieldEdited = true; // only typing notifies; the panel's own texts do not
}

void displayControlComponent::textEditorFocusLost (juce::TextEditor& editor)
{
    // Clicking in and out of "Adaptive" or "Auto Calibr." must not turn the mode
    // text into threshold 0: only an edit is applied when the focus leaves.
    if (! thresholdFieldEdited)
        return;
    applyingOnFocusLoss = true;
    textEditorReturnKeyPressed (editor);
}

void displayControlComponent::applyThresholdField()
{
    // Cleared before anything else, so that leaving the field after Return doesn't apply the same
    // text twice.
    thresholdFieldEdited = false;
    const double v = corvane::ui::typedNumber (thresholdTextEditor.getText());
    // A negative number stands for nothing usable: the threshold, the toggle and the text stay as
    // they are.
    if (v < 0.0)
        return;

    // Silent, so buttonClicked makes no setAdaptiveThreshold call of its own beside the typed
    // value sent next.
    adaptiveToggle.setToggleState (false, juce::dontSendNotification);
    if (auto* e = engine())
        e->setThresholdForAllStrings (v);
    // Shows the number as it was understood, with three decimals: 0.05 becomes "0.050".
    thresholdTextEditor.setText (formatFixed (v, 3), false);
}
