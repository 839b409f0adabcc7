/*
 * Edits the tuning settings as one whole: a widget callback takes the engine's current settings,
 * changes one part and passes them to apply, which sends them and redraws the widgets from what
 * the engine then holds. The panel keeps no settings of its own, so a refused choice disappears
 * with that redraw. While showSettings fills the widgets, the showing flag keeps their callbacks
 * from sending the values back. Without an engine, current gives default settings and apply does
 * nothing.
 */
#include "TuningControlComponent.h"

#include "analysis/formatFixed.h"
#include "analysis/ReadableRange.h"
#include "ui/DisplayShape.h"
#include "ui/PanelColours.h"
#include "ui/PanelWidgets.h"

using namespace corvane;

namespace
{
constexpr MidiNote lowestListedNote = 35, highestListedNote = 65; // B1 .. F4: what the tuner can read at 440 Hz
constexpr double a4StepsPerHz = 10.0;
constexpr double a4Step = 1.0 / a4StepsPerHz;

juce::String a4Text (double hz)
{
    return formatFixed (hz, 1);
}
} // namespace

int TuningControlComponent::customId()
{
    // The first id after the presets' own, which start at 1 because a ComboBox keeps 0 for
    // "nothing selected".
    return (int) tuningPresets().size() + 1;
}

// Only builds and places the widgets; their values come later through loadSettings. The link gets
// no listener, so this panel follows no engine events and reads the settings again when it becomes
// visible.
TuningControlComponent::TuningControlComponent (std::weak_ptr<corvane::TunerEngine> tunerEngine)
    : engineLink (std::move (tunerEngine))
{
    using namespace corvane::ui;
    const auto group = [this] (juce::GroupComponent& g, const char* id, const juce::String& text, int x, int y, int w, int h) {
        addGroup (*this, g, id, text, { x, y, w, h });
    };
    const auto label = [this] (juce::Label& l, const char* id, const juce::String& text, int x, int y, int w, int h) {
        addLabel (*this, l, id, text, { x, y, w, h });
    };
    const auto list = [this] (juce::ComboBox& c, const juce::String& id, int x, int y, int w) {
        addList (*this, c, id, { x, y, w, 24 }, juce::Justification::centredLeft, this);
    };
    const auto toggle = [this] (juce::ToggleButton& b, const char* id, const char* text, int x, int y, int w) {
        addToggle (*this, b, id, { x, y, w, 24 }, this);
        b.setButtonText (text);
        // One radio group for the three units: switching one on switches the others off.
        b.setRadioGroupId (1);
    };
    const auto stepper = [this] (juce::Slider& s, const char* id, double low, double high, double step, int x, int y) {
        addStepper (*this, s, id, low, high, step, { x, y }, this);
    };

    group (tuningGroup, "tuningGroup", "Tuning", 0, 8, width, 118);
    list (tuningList, "tuningList", 10, 28, 170);
    for (size_t i = 0; i < tuningPresets().size(); ++i)
        tuningList.addItem (tuningPresets()[i].name, (int) i + 1);
    tuningList.addItem (Tuning::customName, customId());
    label (tuningNotesLabel, "tuningNotesLabel", {}, 190, 28, 210, 24);
    label (customNotesLabel, "customNotesLabel", "Custom notes, low string first:", 10, 58, 300, 24);
    // Index 0 is the low string. The lists start at x = 10, 76, 142 and so on, 62 wide with 4
    // pixels between them.
    for (int s = 0; s < numStrings; ++s)
        list (noteLists[(size_t) s], "noteList" + juce::String (s + 1), 10 + 66 * s, 86, 62);

    group (pitchGroup, "pitchGroup", "Reference pitch and capo", 0, 132, width, 62);
    label (a4Label, "a4Label", "A4 (Hz)", 10, 155, 60, 24);
    addValueField (*this, a4Field, "a4Field", { 70, 155, 70, 24 });
    a4Field.addListener (this);
    stepper (a4Stepper, "a4Stepper", lowestA4Hz, highestA4Hz, a4Step, 145, 155);
    // No text box of its own, because a4Field beside it shows the pitch and takes typed values.
    a4Stepper.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    label (capoLabel, "capoLabel", "Capo at fret", 225, 155, 90, 24);
    list (capoList, "capoList", 315, 155, 60);

    group (readoutGroup, "readoutGroup", "Off-tune values", 0, 200, width, 90);
    label (unitLabel, "unitLabel", "Off-tune values in:", 10, 223, 125, 24);
    toggle (hzToggle, "hzToggle", "Hz", 135, 223, 50);
    toggle (centsToggle, "centsToggle", "cents", 185, 223, 70);
    toggle (strobeToggle, "strobeToggle", "strobe", 255, 223, 80);
    label (toleranceLabel, "toleranceLabel", juce::String::fromUTF8 ("In tune within \xc2\xb1"), 10, 254, 110, 24);
    stepper (toleranceSlider, "toleranceSlider", TuningSettings::lowestInTuneCents, TuningSettings::highestInTuneCents, 0.5, 120, 254);
    toleranceSlider.setTextBoxStyle (juce::Slider::TextBoxLeft, true, 56, 24);
    toleranceSlider.setTextValueSuffix (" c");
    // Set again after addStepper, to make room for the 56 pixel text box beside the buttons. That
    // box is read-only.
    toleranceSlider.setBounds (120, 254, 120, 24);

    label (messageLabel, "messageLabel", {}, 4, 294, width - 8, 44);
    messageLabel.setJustificationType (juce::Justification::topLeft);
    messageLabel.setColour (juce::Label::textColourId, juce::Colours::orange);

    setSize (width, height);
}

TuningControlComponent::~TuningControlComponent() = default;

void TuningControlComponent::paint (juce::Graphics& g)
{
    g.fillAll (colours::panelBackground);
}

void TuningControlComponent::loadSettings()
{
    if (auto* e = engine())
        showSettings (e->getTuningSettings());
}

void TuningControlComponent::visibilityChanged()
{
    // The hum filter may have changed on the Audio Control tab meanwhile.
    if (isVisible())
        loadSettings();
}

void TuningControlComponent::showMessage (const juce::String& text)
{
    messageLabel.setText (text, juce::dontSendNotification);
}

void TuningControlComponent::showSettings (const TuningSettings& s)
{
    // Goes back to its earlier value when the method returns, whichever way it ends.
    const juce::ScopedValueSetter<bool> quiet (showing, true);
    const auto& t = s.tuning;

    // Starts as "Custom" and changes only when the name matches a preset, so any other name is
    // listed as custom.
    int id = customId();
    for (size_t i = 0; i < tuningPresets().size(); ++i)
        if (t.name == tuningPresets()[i].name)
            id = (int) i + 1;
    tuningList.setSelectedId (id, juce::dontSendNotification);
    tuningNotesLabel.setText (juce::String (t.labelLine()), juce::dontSendNotification);

    for (int s2 = 0; s2 < numStrings; ++s2)
    {
        auto& notes = noteLists[(size_t) s2];
        // Refilled each time because the spelling with flats or sharps depends on the tuning. The
        // item id is the MIDI note number itself, so comboBoxChanged can use the selected id as
        // the note: 40 is E2.
        notes.clear (juce::dontSendNotification);
        for (MidiNote n = lowestListedNote; n <= highestListedNote; ++n)
            notes.addItem (noteName (n, t.flats), n);
        notes.setSelectedId (t.notes[(size_t) s2], juce::dontSendNotification);
    }

    a4Field.setText (a4Text (t.a4Hz), false);
    a4Stepper.setValue (t.a4Hz, juce::dontSendNotification);

    // Only the frets that keep every string readable are offered.
    capoList.clear (juce::dontSendNotification);
    auto open = t;
    // The limit is worked out with the capo off, so that the frets on offer don't depend on the
    // one in use. Fret 0 stays on offer even when the limit is negative. Ids are the fret plus 1,
    // as 0 can't be an id: fret 3 has id 4.
    open.capo = 0;
    for (int fret = 0; fret <= std::max (0, readable::highestReadableCapo (open)); ++fret)
        capoList.addItem (juce::String (fret), fret + 1);
    capoList.setSelectedId (t.capo + 1, juce::dontSendNotification);

    hzToggle.setToggleState (s.unit == OffTuneUnit::hz, juce::dontSendNotification);
    centsToggle.setToggleState (s.unit == OffTuneUnit::cents, juce::dontSendNotification);
    strobeToggle.setToggleState (s.unit == OffTuneUnit::strobe, juce::dontSendNotification);
    toleranceSlider.setValue (s.inTuneCents, juce::dontSendNotification); // the in-tune colour's range in either unit

    // Replaces whatever the message line held, so a caller with a message of its own must show it
    // after this method.
    if (auto* e = engine())
        showMessage (e->humNotchWarning());
}

TuningSettings TuningControlComponent::current() const
{
    auto* e = engine();
    return e != nullptr ? e->getTuningSettings() : TuningSettings {};
}

void TuningControlComponent::apply (TuningSettings s)
{
    auto* e = engine();
    if (e == nullptr)
        return;

    // A new tuning or pitch keeps the capo where it can, else the highest fret it allows.
    const int highest = readable::highestReadableCapo ([&] {
        auto open = s.tuning;
        open.capo = 0;
        return open;
    }());
    // With a capo at 5 and a limit of 3, the capo moves to 3. A negative limit changes nothing
    // here and leaves the decision to the engine.
    if (highest >= 0 && s.tuning.capo > highest)
        s.tuning.capo = highest;

    // The widgets are filled from the engine's settings and not from s, which restores them after
    // a refusal. The refusal text has to come last, since showSettings writes to the same line.
    const auto refusal = e->setTuningSettings (s);
    showSettings (e->getTuningSettings());
    if (refusal.isNotEmpty())
        showMessage (refusal);
}

void TuningControlComponent::comboBoxChanged (juce::ComboBox* box)
{
    if (showing)
        return;
    auto s = current();
    // A new tuning replaces the whole Tuning value, so the pitch and capo in use are copied into
    // it.
    const auto keepPitchAndCapo = [&] (Tuning t) {
        t.a4Hz = s.tuning.a4Hz;
        t.capo = s.tuning.capo;
        return t;
    };

    if (box == &tuningList)
    {
        const int id = tuningList.getSelectedId();
        // Choosing "Custom" keeps the notes now in use as the starting point for editing.
        if (id == customId())
            s.tuning = keepPitchAndCapo (Tuning::custom (s.tuning.notes, s.tuning.flats));
        else if (id >= 1 && id <= (int) tuningPresets().size())
            s.tuning = keepPitchAndCapo (*Tuning::preset (tuningPresets()[(size_t) id - 1].name));
        apply (s);
        return;
    }
    if (box == &capoList)
    {
        s.tuning.capo = capoList.getSelectedId() - 1;
        apply (s);
        return;
    }
    for (int string = 0; string < numStrings; ++string)
        if (box == &noteLists[(size_t) string])
        {
            // Changing one string makes a custom tuning out of a preset; the other strings keep
            // their notes and the spelling stays.
            auto notes = s.tuning.notes;
            notes[(size_t) string] = box->getSelectedId();
            s.tuning = keepPitchAndCapo (Tuning::custom (notes, s.tuning.flats));
            apply (s);
            return;
        }
}

void TuningControlComponent::buttonClicked (juce::Button* b)
{
    // A radio group also reports the button that went off; only the one now on names the unit.
    if (showing || ! b->getToggleState())
        return;
    auto s = current();
    s.unit = b == &centsToggle ? OffTuneUnit::cents : b == &strobeToggle ? OffTuneUnit::strobe : OffTuneUnit::hz;
    apply (s);
}

void TuningControlComponent::sliderValueChanged (juce::Slider* slider)
{
    if (showing)
        return;
    auto s = current();
    if (slider == &a4Stepper)
        // Counted in steps and divided: 4407 * 0.1 would be 440.70000000000005, not 440.7.
        s.tuning.a4Hz = std::round (a4Stepper.getValue() * a4StepsPerHz) / a4StepsPerHz;
    else if (slider == &toleranceSlider)
        s.inTuneCents = toleranceSlider.getValue();
    apply (s);
}

void TuningControlComponent::applyA4Field()
{
    const auto text = a4Field.getText().trim();
    auto s = current();
    // Only digits and points pass, so an empty field, a sign or a decimal comma is refused before
    // the range is checked.
    const bool number = text.isNotEmpty() && text.containsOnly ("0123456789.");
    if (! number || ! isValidA4 (text.getDoubleValue()))
    {
        // Must come before showMessage, which would otherwise be overwritten. The typed text was
        // copied above, so the message can still quote it.
        showSettings (s); // the field shows the pitch in use again
        showMessage ("\"" + text + "\" is no reference pitch: A4 takes 400.0 to 480.0 Hz in steps of 0.1 Hz.");
        return;
    }
    const double hz = text.getDoubleValue();
    // Leaving the field without an edit ends here too, so the engine isn't given the same pitch
    // again. The redraw tidies the text: "440" becomes "440.0".
    if (hz == s.tuning.a4Hz)
    {
        showSettings (s);
        return;
    }
    s.tuning.a4Hz = hz;
    apply (s);
}

void TuningControlComponent::textEditorReturnKeyPressed (juce::TextEditor&)
{
    applyA4Field();
}

void TuningControlComponent::textEditorFocusLost (juce::TextEditor&)
{
    if (! showing)
        applyA4Field();
}
