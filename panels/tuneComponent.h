#pragma once

#include "analysis/TunerPicture.h"
#include "engine/TunerEngine.h"

#include <juce_gui_basics/juce_gui_basics.h>

/**
    The "Tune" tab: the tuner picture of the engine's latest analysis pass.

    Message thread only. At each of the window's repaints (its vertical blank,
    repaintRate::maximumHz at most) while the tab is on screen, it pulls the
    engine's newest snapshot (corvane::TunerEngine::pullSnapshot, which never
    waits); a new one is drawn into the picture once, with the Display Control
    switches of that moment, and the tab repaints when the picture changed (a
    reading between passes often changes nothing shown). A pass the view did
    not get to (the message thread was busy for longer than a frame) is
    skipped: the next one shows the newer readings. Riding on the window's own
    repaint tick rather than a timer of its own wakes nothing extra.
*/
class tuneComponent : public juce::Component
{
public:
    explicit tuneComponent (corvane::TunerEngine& engine);

    void paint (juce::Graphics&) override;
    void resized() override;
    void parentSizeChanged() override;

    /** Takes the newest snapshot, if the engine published one since the last,
        and draws it; true then (whether or not the picture changed). */
    bool showNewestSnapshot();

    /** The pass the picture shows (the newest drawn; nullptr before the first).
        Unchanged until the next showNewestSnapshot. Message thread. */
    const corvane::TunerSnapshot* getShownSnapshot() const { return shownSnapshot; }

    /** The number of the pass last drawn (0 before any). */
    long getShownPass() const { return shownPass; }
    const juce::Image& getPicture() const { return displayImage; }

    static constexpr int pictureWidth = corvane::TunerPictureSize::width;
    static constexpr int pictureHeight = corvane::TunerPictureSize::height;

private:
    void onVBlank();

    corvane::TunerEngine& engine;
    juce::Image displayImage;
    corvane::TunerPicture picture { displayImage };
    int shownMarksVersion = -1;
    long shownPass = 0;
    const corvane::TunerSnapshot* shownSnapshot = nullptr; // the engine's reader slot, ours until the next pull
    bool pictureChanged = false;                           // the last snapshot drawn changed the picture
    juce::VBlankAttachment vBlank { this, [this] { onVBlank(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (tuneComponent)
};
