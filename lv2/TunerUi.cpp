// The plug-in's window: the Tune tab's tuner picture (analysis/TunerPicture),
// drawn from the plug-in's control outputs into a plain X11 window. It opens in
// the cents view; a click switches from the cents view to the strobe, to the Hz view (with
// the off-tune values written under the arrows). While the note outputs show a
// single note, it draws that note large, as the Tune tab does; the strings'
// labels, targets and the note's string follow the tuning, A4 and capo inputs.
//
// Hosts embed it with ui:parent (an X11 window of theirs) and call its idle
// interface; hosts without a window of their own (jalv's console) open it on its
// own through the show interface. Everything here runs on the host's UI thread:
// port events, idle and show arrive there, so nothing is shared with run().

#include "PortTuning.h"
#include "TunerPorts.h"
#include "analysis/SingleNoteRule.h"
#include "engine/ShownRangeFit.h"
#include "analysis/TunerPicture.h"
#include "analysis/Tuning.h"

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>

namespace
{
using namespace corvane;
using namespace corvane::lv2;

constexpr int width = TunerPictureSize::width;
constexpr int height = TunerPictureSize::height;
/** The program's analysis rate at 48 kHz and its frame of 256 samples: the
    picture is drawn once per pass, so arrows fade as fast as on the Tune tab. */
constexpr double analysisRate = 750.0;
constexpr int frameLength = 256;

const void* findFeature (const LV2_Feature* const* features, const char* uri)
{
    for (auto f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp ((*f)->URI, uri) == 0)
            return (*f)->data;
    return nullptr;
}

class TunerWindow
{
public:
    /** A child of `parent`, or a top-level window when the host gives none. */
    static std::unique_ptr<TunerWindow> open (Window parent, const LV2UI_Resize* resize)
    {
        Display* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return nullptr;
        return std::unique_ptr<TunerWindow> (new TunerWindow (display, parent, resize));
    }

    ~TunerWindow()
    {
        if (ximage != nullptr)
        {
            ximage->data = nullptr; // the pixels are ours
            XDestroyImage (ximage);
        }
        XFreeGC (display, gc);
        XDestroyWindow (display, window);
        XCloseDisplay (display);
    }

    Window getWindow() const { return window; }

    void show()
    {
        XMapRaised (display, window);
        XFlush (display);
    }

    void hide()
    {
        XUnmapWindow (display, window);
        XFlush (display);
    }

    void portEvent (uint32_t port, float value)
    {
        if (port < values.size())
            values[port] = value;
        if (port == tuningPort || port == a4Port || port == capoPort)
            followTuning();
    }

    /** Handles the window's events and draws a pass when one is due; false once
        the user closed a top-level window. */
    bool idle()
    {
        while (XPending (display) > 0)
        {
            XEvent e;
            XNextEvent (display, &e);
            if (e.type == Expose && e.xexpose.count == 0)
                blit();
            else if (e.type == ClientMessage && (Atom) e.xclient.data.l[0] == deleteAtom)
                return false;
            else if (e.type == ButtonPress && e.xbutton.button == Button1)
            {
                // cents view -> strobe -> Hz view -> cents view
                const bool wasCents = switches.offTuneInCents, wasStrobe = switches.strobe;
                switches.offTuneInCents = ! wasCents && ! wasStrobe;
                switches.strobe = wasCents;
                drawPass();
                blit();
            }
        }

        const auto now = std::chrono::steady_clock::now();
        if (now - lastPass >= passPeriod)
        {
            lastPass = now;
            lastFrame = now;
            drawPass();
            blit();
        }
        else if (now - lastFrame >= framePeriod && picture.drawStrobeFrame (switches, pass.strings))
        {
            // Between passes the strobe's stripes move on, at about 30 pictures a second.
            lastFrame = now;
            blit();
        }
        return true;
    }

private:
    TunerWindow (Display* d, Window parent, const LV2UI_Resize* resize)
        : display (d),
          image (juce::Image::RGB, width, height, true, juce::SoftwareImageType()),
          picture (image)
    {
        const int screen = DefaultScreen (display);
        window = XCreateSimpleWindow (display, parent != 0 ? parent : RootWindow (display, screen), 0, 0, width, height, 0, 0,
                                      WhitePixel (display, screen));
        XSelectInput (display, window, ExposureMask | StructureNotifyMask | ButtonPressMask);
        XStoreName (display, window, "Corvane");
        deleteAtom = XInternAtom (display, "WM_DELETE_WINDOW", False);
        XSetWMProtocols (display, window, &deleteAtom, 1);
        XSizeHints hints {};
        hints.flags = PMinSize | PMaxSize;
        hints.min_width = hints.max_width = width;
        hints.min_height = hints.max_height = height;
        XSetWMNormalHints (display, window, &hints);
        gc = XCreateGC (display, window, 0, nullptr);

        pixels.assign ((size_t) width * height, 0xffffff);
        ximage = XCreateImage (display, DefaultVisual (display, screen), (unsigned) DefaultDepth (display, screen), ZPixmap, 0,
                               reinterpret_cast<char*> (pixels.data()), width, height, 32, width * 4);

        pass.scale.updateBins (analysisRate, frameLength);
        passPeriod =
            std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (frameLength / analysisRate));
        switches.showSpectrum = false;  // the candidate powers stay inside the plug-in
        switches.offTuneInCents = true; // a player reads the cents view to the cent
        switches.showStringsOffTuneValues = true;
        pass.strings.resize (numStrings);
        // Until the host sends its values, the inputs hold their declared defaults
        // and the note outputs show no note.
        for (uint32_t k = 0; k < numControlInputs; ++k)
            values[firstControlInput + k] = controlInputs[k].defaultValue;
        for (uint32_t k = 0; k < numNoteOutputs; ++k)
            values[firstNoteOutput + k] = noteOutputs[k].defaultValue;
        showTuning();

        if (parent != 0)
        {
            if (resize != nullptr)
                resize->ui_resize (resize->handle, width, height);
            show();
        }
        drawPass();
    }

    /** The strings as the control outputs show them, drawn as one analysis pass. */
    void drawPass()
    {
        for (int i = 0; i < numStrings; ++i)
        {
            auto& s = pass.strings[(size_t) i];
            s.detected = values[readingPort (i, Reading::sounding)] >= 0.5f;
            if (! s.detected)
                continue; // keeps the last offset and column for the fading arrow
            const double hz = values[readingPort (i, Reading::frequency)];
            s.meanOffset = (long double) hz - s.targetHz; // the Tune tab's offsets are from the targets
            s.indicatorX = (hz - pass.scale.lowestShownHz) * (double) pass.scale.pixelsPerHz;
        }
        pass.note = singleNoteOfOutputs();
        picture.draw (switches, pass);
    }

    /** Takes the tuning the inputs ask for as the plug-in does (TuningRequest): a
        tuning it cannot read leaves the last readable one, which the plug-in keeps too. */
    void followTuning()
    {
        const auto request = TuningRequest::fromControls (values[tuningPort], values[a4Port], values[capoPort]);
        if (request == shownRequest)
            return;
        shownRequest = request;
        Tuning next;
        if (request.writeInto (next) && next != tuning)
        {
            tuning = next;
            showTuning();
        }
    }

    /** The strings' labels and targets, the Hz view's range (widened as the Tune
        tab widens it for grids beyond the default range) and the single note's
        spelling, of `tuning`. */
    void showTuning()
    {
        fitShownRange (pass.scale, tuning, ShownRange::defaultLowestHz, ShownRange::defaultHighestHz, analysisRate);
        const auto targets = tuning.targets();
        for (int i = 0; i < numStrings; ++i)
        {
            pass.strings[(size_t) i].targetHz = targets[(size_t) i];
            pass.strings[(size_t) i].name = tuning.label (i);
        }
        switches.flatNoteNames = tuning.flats;
        picture.buildStringLabels (pass.scale, pass.strings);
    }

    /** The single note the outputs show, with the string it belongs to in the
        tuning; not present while note_number is -1. The note and its cents are the
        plug-in's own; the string and its cents come from the same rule as the Tune
        tab's (readingOf). Clarity is not among the outputs, and the picture does not read it. */
    SingleNoteReading singleNoteOfOutputs() const
    {
        const float number = values[noteNumberPort], hz = values[noteHzPort];
        if (number < 0 || ! (hz > 0))
            return {};
        auto note = readingOf (hz, 0.0, tuning);
        note.nearest = (MidiNote) std::lround (number);
        note.cents = values[noteCentsPort];
        return note;
    }

    void blit()
    {
        if (ximage == nullptr)
            return;
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto c = data.getPixelColour (x, y);
                pixels[(size_t) (y * width + x)] = ((uint32_t) c.getRed() << 16) | ((uint32_t) c.getGreen() << 8) | c.getBlue();
            }
        XPutImage (display, window, gc, ximage, 0, 0, 0, 0, width, height);
        XFlush (display);
    }

    Display* display;
    Window window = 0;
    GC gc {};
    Atom deleteAtom = 0;
    std::vector<uint32_t> pixels;
    XImage* ximage = nullptr;

    juce::Image image;
    TunerPicture picture;
    DisplaySwitches switches;
    /** The pass drawn, in the snapshot the Tune tab draws: the strings and the
        single note come from the control outputs; the candidate powers stay
        inside the plug-in, so the spectrum is never shown. */
    TunerSnapshot pass;
    Tuning tuning;              // the one the strings and the single note are drawn against
    TuningRequest shownRequest; // what the inputs last asked for
    std::array<float, numPorts> values {};
    std::chrono::steady_clock::time_point lastPass {}, lastFrame {};
    static constexpr std::chrono::milliseconds framePeriod { 33 };
    std::chrono::steady_clock::duration passPeriod {};
};

TunerWindow& ui (LV2UI_Handle h)
{
    return *static_cast<TunerWindow*> (h);
}

LV2UI_Handle instantiate (const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function, LV2UI_Controller, LV2UI_Widget* widget,
                          const LV2_Feature* const* features)
{
    const auto parent = (Window) reinterpret_cast<uintptr_t> (findFeature (features, LV2_UI__parent));
    const auto* resize = static_cast<const LV2UI_Resize*> (findFeature (features, LV2_UI__resize));
    try
    {
        auto w = TunerWindow::open (parent, resize);
        if (w == nullptr)
            return nullptr; // no X display: the host goes on without the window
        *widget = reinterpret_cast<LV2UI_Widget> ((uintptr_t) w->getWindow());
        return w.release();
    }
    catch (...)
    {
        return nullptr;
    }
}

void cleanup (LV2UI_Handle h)
{
    delete static_cast<TunerWindow*> (h);
}

void portEvent (LV2UI_Handle h, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
    if (format == 0 && size == sizeof (float))
        ui (h).portEvent (port, *static_cast<const float*> (buffer));
}

int idle (LV2UI_Handle h)
{
    return ui (h).idle() ? 0 : 1;
}

int show (LV2UI_Handle h)
{
    ui (h).show();
    return 0;
}

int hide (LV2UI_Handle h)
{
    ui (h).hide();
    return 0;
}

const void* extensionData (const char* uri)
{
    static const LV2UI_Idle_Interface idleInterface { idle };
    static const LV2UI_Show_Interface showInterface { show, hide };
    if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
        return &idleInterface;
    if (std::strcmp (uri, LV2_UI__showInterface) == 0)
        return &showInterface;
    return nullptr;
}

const LV2UI_Descriptor descriptor = { uiUri, instantiate, cleanup, portEvent, extensionData };
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}
