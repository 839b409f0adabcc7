#!/usr/bin/env bash
# The plug-in's window in a real host: jalv (-s) opens it on the test display
# while jack-play feeds 110.3 Hz with 196.0 Hz on the test JACK server; a
# screenshot shows the Tune tab's picture in its cents view with A2's needle
# where 4.7 cents sharp puts it, in the off-tune colour, G3's in tune, and no
# other string's; a click turns it to the Hz view with the A2 arrow. A lone
# 311.1 Hz tone (D#4, far from every string) then shows the single note large,
# with the string it belongs to. jalv, driving the window,
# prints the changed control outputs (-p).
set -euo pipefail

BUILD_DIR="$1"
if [ -z "${DISPLAY:-}" ] || [ -z "${JACK_DEFAULT_SERVER:-}" ]; then
  echo "needs DISPLAY and JACK_DEFAULT_SERVER (./corvane.sh test sets both)" >&2
  exit 1
fi
source "$(dirname "${BASH_SOURCE[0]}")/jalv-host.sh"
load_layout "$BUILD_DIR/bin/corvane"
PICTURE="${LAYOUT_picture_width}x${LAYOUT_picture_height}"
start_jalv "$BUILD_DIR" -s -p
WID=""
find_window() { WID="$(xdotool search --onlyvisible --name '^Corvane$' 2>/dev/null | head -1 || true)"; [ -n "$WID" ]; }
wait_for 20 find_window || { cat "$WORK/jalv.log" >&2; fail "no plug-in window named Corvane"; }
find_window
check_size() { [ "$(window_size)" = "$PICTURE" ]; }
check_size || fail "the window is $(window_size), not the picture's $PICTURE"

# Two strings at once (a single tone would be shown as one note, large): 110.3
# Hz with G3's 196.0 Hz.
play_chord 110.3 196.0

# The cents view: 110.3 Hz is 4.7 cents above A2's 110 Hz, beyond the in-tune
# tolerance of 2 cents. A2's needle (the second row) stands 15 pixels per cent
# right of the target, in the orange to red of a string off tune; G3's (the
# fourth row) stands at the target in the in-tune green.
LOW="$(cents_column 3.5)" HIGH="$(cents_column 6)"
a2_needle_shown() {
  snapshot "$WORK/window.png" || return 1
  read -r column kind <<< "$(cents_needle "$WORK/window.png" 1 0)"
  [ "$kind" = off ] && python3 -c "import sys; sys.exit(0 if $LOW <= $column <= $HIGH else 1)"
}
wait_for 30 a2_needle_shown || fail "no A2 needle between columns $LOW and $HIGH in the off-tune colour (found: $(cents_needle "$WORK/window.png" 1 0))"
echo "A2 needle at column $(cents_needle "$WORK/window.png" 1 0), off tune"
[ -n "${CORVANE_WINDOW_SHOT:-}" ] && cp "$WORK/window.png" "$CORVANE_WINDOW_SHOT"
read -r column kind <<< "$(cents_needle "$WORK/window.png" 3 0)"
[ "$kind" = in ] && python3 -c "import sys; sys.exit(0 if $(cents_column -1) <= $column <= $(cents_column 1) else 1)" \
  || fail "no in-tune G3 needle at the target (found: $column $kind)"
for other in 0 2 4 5; do
  [ "$(cents_needle "$WORK/window.png" "$other" 0)" = none ] || fail "a needle in string $other's row"
done

# A click turns the window to the strobe: A2's row (4.7 cents sharp) holds
# stripes that move from one picture to the next, G3's (0.01 cents off, within
# the tenth of a cent where a strobe stands still) stripes that do not.
xdotool mousemove --window "$WID" 400 100 click 1
strobe_row() { # screenshot, string index: the row's middle line across the band, as text
  local y=$(( LAYOUT_cents_header_height + $2 * LAYOUT_cents_row_height + LAYOUT_cents_row_height / 2 ))
  local left=$(( LAYOUT_cents_centre_x - LAYOUT_cents_half_width + 4 ))
  /usr/bin/convert "$1" -crop "$(( 2 * LAYOUT_cents_half_width - 8 ))x1+$left+$y" +repage -depth 8 rgb:- | od -An -tx1 -v | tr -d ' \n'
}
striped() { # a row holding two colours at least, one of them the strobe's gap
  python3 -c 'import sys; h = sys.argv[1]; px = {h[i:i+6] for i in range(0, len(h), 6)}; sys.exit(0 if "f2f2f2" in px and len(px) >= 2 else 1)' "$1"
}
strobe_shown() { snapshot "$WORK/strobe1.png" && striped "$(strobe_row "$WORK/strobe1.png" 1)" && striped "$(strobe_row "$WORK/strobe1.png" 3)"; }
wait_for 10 strobe_shown || fail "no strobe stripes in the rows of A2 and G3 after a click"
A2_BEFORE="$(strobe_row "$WORK/strobe1.png" 1)" G3_BEFORE="$(strobe_row "$WORK/strobe1.png" 3)"
stripes_shift() { # row before, row after: how many pixels the stripes moved (the best circular shift)
  python3 -c '
import sys
a, b = (bytes.fromhex(r) for r in sys.argv[1:3])
grey = lambda r: [sum(r[i:i + 3]) for i in range(0, len(r), 3)]
a, b = grey(a), grey(b)
n = len(a)
best = min(range(-n // 4, n // 4 + 1), key=lambda s: sum(abs(a[i] - b[(i + s) % n]) for i in range(n)))
print(abs(best))' "$1" "$2"
}
a2_moved() { snapshot "$WORK/strobe2.png" && [ "$(stripes_shift "$A2_BEFORE" "$(strobe_row "$WORK/strobe2.png" 1)")" -ge 2 ]; }
wait_for 10 a2_moved || fail "A2's strobe stripes do not move"
# Standing still is not moving a pixel; the fine reading's own noise (a
# dropout the test's server makes under load) may shade an edge.
G3_SHIFT="$(stripes_shift "$G3_BEFORE" "$(strobe_row "$WORK/strobe2.png" 3)")"
[ "$G3_SHIFT" -eq 0 ] || fail "G3's strobe stripes moved $G3_SHIFT px though G3 is in tune to 0.1 cent"
echo "strobe: A2's stripes move, G3's stand still"
[ -n "${CORVANE_STROBE_SHOT:-}" ] && cp "$WORK/strobe2.png" "$CORVANE_STROBE_SHOT"

# A second click turns the window to the Hz view: the A2 arrow rises from A2's mark
# (column 115.2) to 110.3 Hz (column 116.1), a quarter of the way up its shaft
# (row 158) 4 pixels wide, in the same off-tune colour; below the marks only
# the white ground and the columns of the A2 and G3 (column 356.9) arrows hold colour.
xdotool mousemove --window "$WID" 400 100 click 1
a2_arrow_pixels() { # screenshot
  /usr/bin/convert "$1" -crop 9x7+111+155 +repage txt:- | python3 -c '
import re, sys
print(sum(1 for line in sys.stdin if (m := re.search(r"\((\d+),(\d+),(\d+)", line)) and not line.startswith("#")
          and int(m.group(3)) < 60 and int(m.group(1)) > int(m.group(2)) + 60))'
}
a2_arrow_shown() { snapshot "$WORK/hz.png" && [ "$(a2_arrow_pixels "$WORK/hz.png")" -ge 6 ]; }
wait_for 10 a2_arrow_shown || fail "no A2 arrow in the off-tune colour near column 115, row 158 after a click"
echo "A2 arrow shown in the Hz view"
coloured_columns=$(/usr/bin/convert "$WORK/hz.png" -crop "${LAYOUT_picture_width}x40+0+140" +repage txt:- | python3 -c '
import re, sys
cols = set()
for line in sys.stdin:
    m = re.match(r"(\d+),(\d+): \((\d+),(\d+),(\d+)", line)
    if m:
        x, r, g, b = int(m.group(1)), int(m.group(3)), int(m.group(4)), int(m.group(5))
        if (r, g, b) != (255, 255, 255):
            cols.add(x)
print(" ".join(str(c) for c in sorted(cols) if not (100 <= c <= 132 or 341 <= c <= 373)))')
[ -z "$coloured_columns" ] || fail "arrows outside A2's and G3's columns: $coloured_columns"

wait_for 10 bash -c "grep -q 'a2_hz = 110.3' '$WORK/jalv.log'" || fail "jalv printed no change of a2_hz to 110.3 (last: $(latest a2_hz))"

# A single note far from every string: 311.1 Hz is D#4, in tune to it, one
# semitone below the E4 string. The window draws it large in whichever view it
# is in, as the Tune tab does: the note's name, in the in-tune green, fills the
# left part (6..256, 2..134), and under it the line of the string it belongs to
# (8..762, 140..196) says "E4 string, one semitone flat: tune up" in full red.
# The strings' views show neither: the Hz view's green string marks fill about
# 1600 pixels of the left part, the name about 7000.
NAME_AREA="250x132+6+2" STRING_LINE="754x56+8+140"
note_shown() { # screenshot, colour class of the string's line, of the other class at most
  snapshot "$1" || return 1
  [ "$(pixels_of_class "$1" "$NAME_AREA" in)" -ge 4000 ] && [ "$(pixels_of_class "$1" "$NAME_AREA" off)" -le 50 ] \
    && [ "$(pixels_of_class "$1" "$STRING_LINE" "$2")" -ge 1000 ] && [ "$(pixels_of_class "$1" "$STRING_LINE" "$3")" -le 50 ]
}
describe() { # screenshot
  echo "name: $(pixels_of_class "$1" "$NAME_AREA" in) in-tune and $(pixels_of_class "$1" "$NAME_AREA" off) off-tune pixels," \
    "string's line: $(pixels_of_class "$1" "$STRING_LINE" in) in-tune and $(pixels_of_class "$1" "$STRING_LINE" off) off-tune"
}
stop_tone
play_tone 311.1
wait_for 30 note_shown "$WORK/note.png" off in || fail "no large D#4 with the E4 string's line in red ($(describe "$WORK/note.png"))"
echo "single note shown large: $(describe "$WORK/note.png")"
[ -n "${CORVANE_NOTE_SHOT:-}" ] && cp "$WORK/note.png" "$CORVANE_NOTE_SHOT"
wait_for 10 bash -c "grep -q 'note_number = 63' '$WORK/jalv.log'" || fail "jalv printed no note_number 63 (last: $(latest note_number))"

echo "1 passed, 0 failed"
