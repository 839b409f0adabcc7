#!/usr/bin/env bash
# End to end, as a player whose top string has slipped a semitone: the real
# program on the test display and the test JACK server (./corvane.sh test
# provides both), a 311.13 Hz tone (D#4, the E4 string one semitone flat, where
# no string's filters reach) played into its input. The Tune tab shows the one
# note large: its name and the line "E4 string, one semitone flat: tune up" are
# found as the analyser draws them for the same tone, and none of the six-string
# view's marks or arrows is drawn. Then a chord of an in-tune A2 and D3 (a lone
# A2 would itself be one clear note, shown large) brings the strings view back
# with the A2 arrow lit in the in-tune green.
set -euo pipefail

APP="$1"
ANALYZE="$2"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$ROOT/tools/window-helpers.sh"
start_private_run

python3 "$ROOT/tools/test-support/test-wav.py" tone "$WORK/d-sharp-4.wav" 311.13 40 12000
python3 "$ROOT/tools/test-support/test-wav.py" tone "$WORK/a2-d3.wav" 110,146.83 40 12000

# The reference: the analyser's picture of the same tone, drawn by the same code
# as the program's Tune tab.
"$ANALYZE" --picture "$WORK/reference.png" "$WORK/d-sharp-4.wav" > "$WORK/reference.json"
grep -q '"note":{"name":"D#4".*"string":"E4"' <(tail -1 "$WORK/reference.json") \
  || fail "the analyser does not read the tone as D#4 on the E4 string: $(tail -1 "$WORK/reference.json" | grep -o '"note".*')"

start_program_playing "$APP" "$WORK/d-sharp-4.wav"

# The single-note view draws the name left (picture columns 0 to 265, rows 0 to
# 131), the note's cents and its gauge right of it, and the string's line across
# the bottom (rows 132 down). The cents and the gauge's needle follow the reading
# to a tenth of a cent, so they are left out; everywhere else the window's picture
# (below the tab bar) must be the analyser's. The six-string view draws its
# string marks and arrows through both compared parts, so a strings view, a lit
# arrow or another name fails. Pixels count as different when a channel differs
# by more than a quarter (the edges of the letters may be smoothed a little
# differently). The Tune tab's content begins one column in, right of the tab
# frame's edge, so the window shows the picture's columns but the last.
NAME_PART="266x132+0+0"
LOWER_PART="$(( LAYOUT_picture_width - 1 ))x$(( LAYOUT_picture_height - 132 ))+0+132"
PICTURE_LEFT=1
part_differences() { # screenshot, part (WxH+X+Y in the picture): pixels that differ from the reference
  local w h x y
  IFS='x+' read -r w h x y <<< "$2"
  /usr/bin/convert "$1" -crop "${w}x${h}+$(( x + PICTURE_LEFT ))+$(( y + LAYOUT_tab_bar_height ))" +repage -alpha off "$WORK/part-shown.png"
  /usr/bin/convert "$WORK/reference.png" -crop "$2" +repage -alpha off "$WORK/part-reference.png"
  /usr/bin/compare -metric AE -fuzz 25% "$WORK/part-shown.png" "$WORK/part-reference.png" null: 2>&1 || true
}
# Allowed: a few smoothed pixels. A wrong letter or an arrow differs in hundreds.
MOST_DIFFERENT=40
note_shown_large() {
  snapshot "$WORK/note.png" \
    && [ "$(part_differences "$WORK/note.png" "$NAME_PART")" -le "$MOST_DIFFERENT" ] \
    && [ "$(part_differences "$WORK/note.png" "$LOWER_PART")" -le "$MOST_DIFFERENT" ]
}
if ! wait_for 30 note_shown_large; then
  cp "$WORK/note.png" "$WORK/reference.png" "${CORVANE_E2E_KEEP:-/tmp}/" 2>/dev/null || true
  fail "no D#4 shown large as the analyser draws it ($(part_differences "$WORK/note.png" "$NAME_PART") pixels of the name and $(part_differences "$WORK/note.png" "$LOWER_PART") of the string's line differ)"
fi
# 311.13 Hz is D#4 within a cent: the needle right of the name is in the in-tune green.
[ "$(closest_colour "$WORK/note.png" "$(( LAYOUT_picture_width - 267 ))x132+$(( 266 + PICTURE_LEFT ))+$LAYOUT_tab_bar_height" 0 128 0)" -le 30 ] \
  || fail "no in-tune needle beside the D#4"
echo "D#4 shown large: E4 string, one semitone flat: tune up; no string arrows"

# The chord: the strings view, its A2 and D3 arrows lit, in tune.
play_into_input "$WORK/a2-d3.wav"

# In-tune green pixels of the A2 arrow, which rises from the baseline to the A2
# mark at 110 Hz: a 7-pixel-wide band around its column, picture rows 130 to 169.
a2_green_pixels() { # screenshot
  local column
  column="$(hz_column 110)"
  /usr/bin/convert "$1" -crop "7x40+$(( ${column%.*} - 3 + PICTURE_LEFT ))+$(( 130 + LAYOUT_tab_bar_height ))" +repage txt:- | python3 -c '
import re, sys
print(sum(1 for line in sys.stdin if (m := re.search(r"\((\d+),(\d+),(\d+)", line)) and not line.startswith("#")
          and (lambda r, g, b: g > r + 60 and b < 60)(*(int(v) for v in m.groups()))))'
}
strings_view_with_a2() {
  snapshot "$WORK/strings.png" && [ "$(count_arrows "$WORK/strings.png")" -eq 2 ] && [ "$(a2_green_pixels "$WORK/strings.png")" -ge 40 ]
}
if ! wait_for 30 strings_view_with_a2; then
  cp "$WORK/strings.png" "${CORVANE_E2E_KEEP:-/tmp}/" 2>/dev/null || true
  fail "no strings view with the A2 arrow in tune ($(count_arrows "$WORK/strings.png") arrows, $(a2_green_pixels "$WORK/strings.png") green pixels at A2)"
fi
[ "$(part_differences "$WORK/strings.png" "$NAME_PART")" -gt "$MOST_DIFFERENT" ] || fail "the D#4 is still shown"
echo "strings view back: A2 and D3 arrows lit, A2 in tune"
cp "$WORK/note.png" "$WORK/strings.png" "${CORVANE_E2E_KEEP:-$WORK}/" 2>/dev/null || true

stop_program_and_check_log
echo "1 passed, 0 failed"
