/*
 * Paints tuner readings into a caller's buffer of 32-bit pixels, as either one large note name
 * with a cents scale or one row per string. drawInlinePicture clears the picture and picks the
 * view; drawNote and drawStrings then ask InlineLayout for positions and paint through Canvas.
 * Later shapes cover earlier ones, so the order is background, scale, needle. Names and needles
 * take their colour from inlineReadingColour, so both tell the same story about a reading. No
 * state is kept between calls.
 */
#include "InlineDisplayPicture.h"

#include <cmath>

namespace corvane::lv2
{

namespace
{
/** A 5 x 7 dot font for note names: each glyph is seven rows of five bits, the
    leftmost dot the highest bit. */
struct Glyph
{
    char c;
    uint8_t rows[7];
};

// Holds the characters NoteName can produce: the letters A to G, both accidentals, the minus sign
// and the digits. A new character in a name needs an entry here, or its place stays blank.
constexpr Glyph glyphs[] = {
    { 'A', { 0x0e, 0x11, 0x11, 0x1f, 0x11, 0x11, 0x11 } }, { 'B', { 0x1e, 0x11, 0x11, 0x1e, 0x11, 0x11, 0x1e } },
    { 'C', { 0x0e, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0e } }, { 'D', { 0x1e, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1e } },
    { 'E', { 0x1f, 0x10, 0x10, 0x1e, 0x10, 0x10, 0x1f } }, { 'F', { 0x1f, 0x10, 0x10, 0x1e, 0x10, 0x10, 0x10 } },
    { 'G', { 0x0e, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0f } }, { '#', { 0x0a, 0x0a, 0x1f, 0x0a, 0x1f, 0x0a, 0x0a } },
    { 'b', { 0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x1e } }, { '-', { 0x00, 0x00, 0x00, 0x1f, 0x00, 0x00, 0x00 } },
    { '0', { 0x0e, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0e } }, { '1', { 0x04, 0x0c, 0x04, 0x04, 0x04, 0x04, 0x0e } },
    { '2', { 0x0e, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1f } }, { '3', { 0x1f, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0e } },
    { '4', { 0x02, 0x06, 0x0a, 0x12, 0x1f, 0x02, 0x02 } }, { '5', { 0x1f, 0x10, 0x1e, 0x01, 0x01, 0x11, 0x0e } },
    { '6', { 0x06, 0x08, 0x10, 0x1e, 0x11, 0x11, 0x0e } }, { '7', { 0x1f, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08 } },
    { '8', { 0x0e, 0x11, 0x11, 0x0e, 0x11, 0x11, 0x0e } }, { '9', { 0x0e, 0x11, 0x11, 0x0f, 0x01, 0x02, 0x0c } },
};
// The advance includes one empty dot column between characters.
constexpr int glyphWidth = 5, glyphHeight = 7, glyphAdvance = glyphWidth + 1;
/** The longest name: a black key in the lowest octave, "C#-1". */
constexpr int longestName = 4;
/** Dots of the strings' names: three characters ("F#2") and a gap. */
constexpr int labelDots = 3 * glyphAdvance + 1;

// Returns null for a character without a glyph, which Canvas::text has to check.
const Glyph* glyphOf (char c) noexcept
{
    for (const auto& g : glyphs)
        if (g.c == c)
            return &g;
    return nullptr;
}

/** A note's name without allocating, e.g. "D#4" or "Eb4": at most longestName characters. */
struct NoteName
{
    // The extra zeroed element keeps the text terminated even when all the characters are used.
    char text[longestName + 1] {};
    int length = 0;

    // Note 61 has pitch class 1 and octave (61 - 1) / 12 - 1 = 4, so it reads "C#4", or "Db4" with
    // flats. Note 0 reads "C-1".
    NoteName (MidiNote note, bool flats) noexcept
    {
        static constexpr const char* sharpNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
        static constexpr const char* flatNames[] = { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };
        // The remainder of a negative number is negative in C++, so 12 is added and the remainder
        // taken again: note -1 becomes 11, a valid index into the names.
        const int pitchClass = ((note % 12) + 12) % 12;
        const int octave = (note - pitchClass) / 12 - 1;
        for (const char* c = (flats ? flatNames : sharpNames)[pitchClass]; *c != '\0'; ++c)
            add (*c);
        if (octave < 0)
            add ('-');
        // The octave gets a single digit, capped at 9, which keeps the name within longestName.
        add ((char) ('0' + std::min (std::abs (octave), 9)));
    }

    void add (char c) noexcept
    {
        // Characters past the limit are dropped rather than written over the terminator.
        if (length < longestName)
            text[length++] = c;
    }
};

class Canvas
{
public:
    // The stride `s` counts pixels, not bytes, because fill adds it to a uint32_t pointer. The
    // canvas only borrows the buffer.
    Canvas (uint32_t* p, int w, int h, int s) noexcept
        : pixels (p),
          width (w),
          height (h),
          stride (s)
    {}

    /** Fills the rectangle [x0, x1) x [y0, y1), cut to the picture. */
    void fill (int x0, int y0, int x1, int y1, uint32_t colour) noexcept
    {
        x0 = std::max (x0, 0);
        y0 = std::max (y0, 0);
        x1 = std::min (x1, width);
        y1 = std::min (y1, height);
        for (int y = y0; y < y1; ++y)
            std::fill (pixels + (size_t) y * (size_t) stride + (size_t) x0, pixels + (size_t) y * (size_t) stride + (size_t) x1, colour);
    }

    /** `name` with its top left corner at (x, y), `scale` pixels per dot. */
    void text (const NoteName& name, int x, int y, int scale, uint32_t colour) noexcept
    {
        // x advances for a character without a glyph too, so the ones after it keep their places.
        // Each set dot becomes a square of scale x scale pixels, and neighbouring squares meet
        // without a gap because fill excludes its right and bottom edges.
        for (int i = 0; i < name.length; ++i, x += glyphAdvance * scale)
            if (const Glyph* g = glyphOf (name.text[i]))
                for (int row = 0; row < glyphHeight; ++row)
                    for (int col = 0; col < glyphWidth; ++col)
                        if ((g->rows[row] >> (glyphWidth - 1 - col)) & 1)
                            fill (x + col * scale, y + row * scale, x + (col + 1) * scale, y + (row + 1) * scale, colour);
    }

private:
    uint32_t* pixels;
    int width, height, stride;
};

// Blends red, green and blue separately, with `amount` from 0 (all `from`) to 1 (all `to`); a
// value outside that range could push a channel into its neighbour. Halfway from 0 to 255 gives
// 127.5, rounded to 128.
uint32_t mix (uint32_t from, uint32_t to, double amount) noexcept
{
    // Alpha is always opaque, so premultiplied and plain colour values are the same.
    uint32_t out = 0xff000000;
    for (int shift = 0; shift < 24; shift += 8)
    {
        const double a = (from >> shift) & 0xff, b = (to >> shift) & 0xff;
        out |= (uint32_t) std::lround (a + (b - a) * amount) << shift;
    }
    return out;
}

/** The needle's width: about a cent and a half near the target, at least a pixel. */
int needleWidth (const InlineLayout& layout) noexcept
{
    // A scale 320 pixels long gives a needle of 4 pixels; below 160 it is 1.
    return std::max (1, (layout.scaleRight - layout.scaleLeft) / 80);
}

void drawNeedle (Canvas& canvas, const InlineLayout& layout, double cents, int top, int bottom) noexcept
{
    const int w = needleWidth (layout);
    // xFor stops at 50 cents, so a needle further off rests at the end of the scale.
    const int x = layout.xFor (cents) - w / 2;
    canvas.fill (x, top, x + w, bottom, inlineReadingColour (cents));
}

void drawScale (Canvas& canvas, const InlineLayout& layout, int top, int bottom) noexcept
{
    const int middle = (top + bottom) / 2;
    // For a height of 24 the track is 4 pixels thick, the ticks are 8 high and the centre line
    // takes all 24. Each has a minimum of one pixel, so none vanishes in a low row.
    const int thickness = std::max (1, (bottom - top) / 6);
    // scaleRight is itself part of the scale, hence the + 1 for fill's excluded edge. Adding the
    // full thickness to the top edge keeps odd sizes exact.
    canvas.fill (layout.scaleLeft, middle - thickness / 2, layout.scaleRight + 1, middle - thickness / 2 + thickness, inlineColours::track);
    // Where the even part ends (±10 cents), so the compressed rest reads as such.
    const int tickHeight = std::max (1, (bottom - top) / 3);
    for (const double cents : { -10.0, 10.0 })
        canvas.fill (layout.xFor (cents), middle - tickHeight / 2, layout.xFor (cents) + 1, middle - tickHeight / 2 + tickHeight,
                     inlineColours::tick);
    // Painted last so that the track does not cut through the target line.
    canvas.fill (layout.centreX(), top, layout.centreX() + 1, bottom, inlineColours::centre);
}

// Called only while notePresent is set; otherwise the note may still be its -1 default.
void drawNote (Canvas& canvas, const DisplayReadings& r, int width, int height) noexcept
{
    const InlineLayout layout (width, height, false);
    const NoteName name (r.note, r.flats);
    const int nameTop = layout.noteNameTop(), nameHeight = layout.noteNameBottom() - nameTop;
    // The largest whole scale that fits both ways, but at least 1 even where the name does not
    // fit. "C#4" in 64 pixels with a name height of 30 gets min (30 / 7, 62 / 18) = 3. A name has
    // at least two characters, so the divisor is never zero.
    const int scale = std::max (1, std::min (nameHeight / glyphHeight, (width - 2) / (name.length * glyphAdvance)));
    // Leaves out the gap after the last character, so the visible dots are what is centred: 3 * 18
    // - 3 = 51 pixels in the same example.
    const int textWidth = name.length * glyphAdvance * scale - scale;
    canvas.text (name, (width - textWidth) / 2, nameTop + (nameHeight - glyphHeight * scale) / 2, scale, inlineReadingColour (r.noteCents));

    drawScale (canvas, layout, layout.noteScaleTop(), layout.noteScaleBottom());
    drawNeedle (canvas, layout, r.noteCents, layout.noteScaleTop(), layout.noteScaleBottom());
}

void drawStrings (Canvas& canvas, const DisplayReadings& r, int width, int height) noexcept
{
    const InlineLayout layout (width, height, true);
    for (int s = 0; s < numStrings; ++s)
    {
        const auto& string = r.strings[(size_t) s];
        // A pixel between rows where they are tall enough, so needles do not touch.
        const int top = layout.rowTop (s), bottom = layout.rowBottom (s) - (layout.rowBottom (s) - top >= 4 ? 1 : 0);
        // A label width of zero is how the layout says that names do not fit.
        if (layout.labelWidth > 0)
        {
            const int g = layout.glyphScale;
            // The cents mean something only while the string sounds, so a silent string's name
            // gets the neutral label colour.
            const auto colour = string.sounding ? inlineReadingColour (string.cents) : inlineColours::label;
            canvas.text (NoteName (string.note, r.flats), g, top + (bottom - top - glyphHeight * g) / 2, g, colour);
        }
        // Silent strings get a scale too; only the needle is left out.
        drawScale (canvas, layout, top, bottom);
        if (string.sounding)
            drawNeedle (canvas, layout, string.cents, top, bottom);
    }
}
} // namespace

// Only the distance from the note counts, so flat and sharp readings look alike. Up to and
// including inTuneCents the colour is fixed; beyond it runs from offTune to fullRed and stays
// there from fullRedCents on. The two limits must differ, as their difference is a divisor.
uint32_t inlineReadingColour (double cents) noexcept
{
    using namespace inlineColours;
    const double size = std::fabs (cents);
    if (size <= inTuneCents)
        return inTune;
    return mix (offTune, fullRed, std::min (1.0, (size - inTuneCents) / (fullRedCents - inTuneCents)));
}

InlineLayout::InlineLayout (int w, int h, bool withLabels) noexcept
    : width (w),
      height (h)
{
    const int margin = std::max (1, width / 40);
    // Whole-pixel division; a remainder of the height belongs to no row height here.
    const int rowHeight = height / numStrings;
    // Names where a row holds a glyph and the scale keeps three quarters of the width.
    glyphScale = std::max (1, std::min ((rowHeight - 1) / glyphHeight, width / 4 / labelDots));
    // Checked separately because glyphScale is forced up to 1 even where nothing fits. At width 76
    // a quarter is 19 pixels, just enough for 19 label dots; at 75 it is 18 and the names go.
    const bool namesFit = rowHeight > glyphHeight && labelDots * glyphScale <= width / 4;
    labelWidth = withLabels && namesFit ? labelDots * glyphScale : 0;
    // At width 160 the margin is 4; with labels at scale 2 the scale starts at 38 + 4 = 42,
    // without them at 4.
    scaleLeft = labelWidth + margin;
    scaleRight = width - 1 - margin;
}

// With 80 pixels on each side, 5 cents lies 20 pixels from the centre, 10 cents 40, 30 cents 60,
// and 50 cents or more 80. Both formulas give half a side at 10 cents, so the needle does not jump
// there.
int InlineLayout::xFor (double cents) const noexcept
{
    constexpr double fineCents = 10.0, shownCents = 50.0;
    const double half = (scaleRight - scaleLeft) / 2.0;
    const double size = std::min (std::fabs (cents), shownCents);
    // Within ±10 cents half of each side, evenly; the rest out to ±50 cents.
    const double pixels =
        size <= fineCents ? size / fineCents * half / 2 : half / 2 + (size - fineCents) / (shownCents - fineCents) * half / 2;
    // The sign returns only after the distance is worked out, and lround rounds halves away from
    // zero, so equal flat and sharp readings lie equally far from the centre.
    return centreX() + (int) std::lround (std::copysign (pixels, cents));
}

// The buffer must hold `height` rows of `stride` pixels, with stride no smaller than width. A
// caller that keeps its stride in bytes has to divide by four first.
void drawInlinePicture (const DisplayReadings& readings, uint32_t* pixels, int width, int height, int stride) noexcept
{
    Canvas canvas (pixels, width, height, stride);
    // The views leave gaps between their shapes, so without this the previous picture would show
    // through.
    canvas.fill (0, 0, width, height, inlineColours::background);
    if (readings.notePresent)
        drawNote (canvas, readings, width, height);
    else
        drawStrings (canvas, readings, width, height);
}

} // namespace corvane::lv2
