#pragma once

#include "ui/zorLookAndFeel.h"
#include "config/SettingsSection.h"
#include "config/xmlCorvaneConfig.h"
#include "EngineLink.h"

/**
    The "Display Control" tab: what the tuner picture shows, how the analysis
    works (frame duration, averaging, adaptive window), how background sound is
    excluded (typed threshold, "Auto Calibrate", adaptive) and the frequency range.

    Every choice goes to the engine at once, which stores it in the
    "DISPLAYCONTROL" section (the engine is that section's writer; this panel
    reads the stored choices when it loads). Interlocks between toggles are
    made by clicking the other toggle synchronously, so its own handler applies
    and stores its effect. The lists of durations follow the engine's analysis
    rate and frame length through its events. Message thread only.
*/
class displayControlComponent : public juce::Component,
                                public juce::TextEditor::Listener,
                                public juce::Button::Listener,
                                public juce::ComboBox::Listener,
                                public juce::Slider::Listener,
                                private corvane::EngineListener
{
public:
    /** `engine` may be empty (a panel built alone by a test). */
    displayControlComponent (std::shared_ptr<xmlCorvaneConfig> config, std::shared_ptr<zorLookAndFeel> lookAndFeel,
                             std::weak_ptr<corvane::TunerEngine> engine = {});
    ~displayControlComponent() override;

    /** Applies the stored settings to the widgets and the engine; the main
        window calls it last in its construction. */
    void loadSettings();

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void sliderValueChanged (juce::Slider*) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;
    void textEditorTextChanged (juce::TextEditor&) override;

    void showFrequencyRangeTexts (double analysisRate, int lowestMaximum, int highestMinimum);

    /** Fills the adaptive window's list for a frame duration, choosing the
        stored number of frames (or the nearest listed). */
    void initAdaptiveWindowChoices (float secondsPerFrame);
    /** Whether the adaptive window's list has been filled (then it only follows changes). */
    bool hasAdaptiveWindowChoices() const { return adaptiveChoicesShown; }

    /** The panel's layout for a display shape (portrait: narrower than tall). */
    void layOut (bool portrait);

private:
    static constexpr int defaultFftOrder = 8; // 256-sample frames, as on a first start

    // EngineListener: the engine's changes the panel follows.
    void analysisRateChanged() override;
    void frameDurationChanged() override;
    void thresholdSourceChanged (corvane::ThresholdSource source) override;
    void backgroundMeasurementStarted() override;
    void backgroundMeasurementFinished() override;

    corvane::TunerEngine* engine() const { return engineLink.get(); }
    void updateFrequencyRange (double analysisRate);
    void refillFftOrderChoices (double secondsPerAnalysisSample);
    void refillAdaptiveWindowChoices (float secondsPerFrame);
    void showThresholdSource (corvane::ThresholdSource source);

    void applyThresholdField();
    void endFilterDisplayWhen (bool excludingSwitchOn);
    void fillFftOrderList (double secondsPerAnalysisSample, double nearestTo, int& nearestOrder);
    int fillAdaptiveList (float secondsPerFrame, const std::function<bool (int count, int best)>& isNearer);
    void showRangeValues();

    std::unique_ptr<juce::Label> lowestFreqValueLabel, highestFreqValueLabel, averageValueLabel;
    std::shared_ptr<zorLookAndFeel> lookAndFeel;
    bool applyingOnFocusLoss = false;
    bool thresholdFieldEdited = false; // typed into since the field was last applied
    // What "filter" switched off, to be restored when it is switched off again.
    int fftOrderBeforeFilter = 0;
    bool fftStateBeforeFilter = false;
    bool spectrumStateBeforeFilter = false;
    bool indicatorsStateBeforeFilter = false;
    corvane::SettingsView settings;    // the engine writes the section
    bool settingsLoaded = false;       // loadSettings ran: the lists follow the engine from now on
    bool adaptiveChoicesShown = false; // the adaptive list was filled once (initAdaptiveWindowChoices)

public:
    // The widgets, public so that tests and the main window can reach them.
    juce::GroupComponent freqRangeGroup, showGroup, averageGroup, bgsoundExclusionGroup;
    juce::ToggleButton showFFTToggle, showSpectrumToggle;
    juce::TextEditor thresholdTextEditor;
    juce::ToggleButton showFilterToggle;
    juce::Label noSecondsSoundPerCalcLabel;
    juce::ComboBox noSecondsSoundPerCalcComboBox;
    juce::ToggleButton showIndicatorsToggle, showFFTMaxIndictrToggle, stringsOffTuneValuesToggle;
    juce::TextButton autoCalibrateButton;
    juce::Label labelLowestFreq;
    juce::Slider sliderLowestFreq, sliderHighestFreq;
    juce::Label labelHighstFreq, calculationsLabel;
    juce::Slider averageSider;
    juce::ToggleButton adaptiveToggle;
    juce::ComboBox adaptiveNoSecondsComboBox;
    juce::Label adaptiveNoSecondsLabel;
    juce::ToggleButton thresholdToggle;

    juce::Label* getLowestFreqValueLabel() const { return lowestFreqValueLabel.get(); }
    juce::Label* getHighestFreqValueLabel() const { return highestFreqValueLabel.get(); }
    juce::Label* getAverageValueLabel() const { return averageValueLabel.get(); }

private:
    corvane::EngineLink engineLink; // last: unsubscribes before the widgets go
};
