#!/usr/bin/env bash
# The plug-in's window in a real host: jalv (-s) opens it on the test display
# while jack-play feeds a 110.3 Hz tone on the test JACK server; a screenshot
# shows the Tune tab's picture with the A2 arrow in its in-tune colour, and jalv,
# driving the window, prints the changed control outputs (-p).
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

play_a2

# The A2 arrow rises from A2's mark (column 115.2) to 110.3 Hz (column 116.1); a
# quarter of the way up its shaft (row 158) it is 4 pixels wide. For +0.3 Hz its
# colour is red (int)(0.3 * 19) = 5, green (int)(128 - 0.3 * 9) = 125.
arrow_colour_distance() { # screenshot
  closest_colour "$1" 9x7+111+155 5 125 0
}
a2_arrow_shown() { snapshot "$WORK/window.png" && [ "$(arrow_colour_distance "$WORK/window.png")" -le 3 ]; }
wait_for 30 a2_arrow_shown || fail "no A2 arrow of colour (5, 125, 0) near column 115, row 158 (closest differs by $(arrow_colour_distance "$WORK/window.png"))"
echo "A2 arrow shown in its in-tune colour"
[ -n "${CORVANE_WINDOW_SHOT:-}" ] && cp "$WORK/window.png" "$CORVANE_WINDOW_SHOT"

# No other string has an arrow: below the marks, only the white ground and the
# A2 arrow's columns hold colour.
coloured_columns=$(/usr/bin/convert "$WORK/window.png" -crop "${LAYOUT_picture_width}x40+0+140" +repage txt:- | python3 -c '
import re, sys
cols = set()
for line in sys.stdin:
    m = re.match(r"(\d+),(\d+): \((\d+),(\d+),(\d+)", line)
    if m:
        x, r, g, b = int(m.group(1)), int(m.group(3)), int(m.group(4)), int(m.group(5))
        if (r, g, b) != (255, 255, 255):
            cols.add(x)
print(" ".join(str(c) for c in sorted(cols) if not 100 <= c <= 132))')
[ -z "$coloured_columns" ] || fail "arrows outside A2's columns: $coloured_columns"

wait_for 10 bash -c "grep -q 'a2_hz = 110.3' '$WORK/jalv.log'" || fail "jalv printed no change of a2_hz to 110.3 (last: $(latest a2_hz))"
echo "1 passed, 0 failed"
