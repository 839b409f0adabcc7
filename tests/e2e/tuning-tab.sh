#!/usr/bin/env bash
# End to end, as a player in drop D would: the real program on the test display
# and the test JACK server (./corvane.sh test provides both), a 73.0 Hz tone (D2
# is 73.42 Hz) played into its input, Drop D chosen with the mouse on the Tuning
# tab, then on the Tune tab the D2 label found (its letter is the "D" of the D3
# label of standard tuning, not the "E" E2 had) and the D2 arrow leaning
# to the flat side; then cents chosen and, in the cents view, D2's needle found
# on the flat side where 73.0 Hz (about 10 cents flat) puts it, in the off-tune
# colour, with its cents written beside it.
set -euo pipefail

APP="$1"
source "$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/tools/window-helpers.sh"
start_private_run

CONFIG="$HOME/.config/corvane/config_9.6.2.Xml"

python3 "$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/tools/test-support/test-wav.py" tone "$WORK/d2.wav" 73.0,530 40 24000

start_program_playing "$APP" "$WORK/d2.wav"

# The first letter of a label: 7 columns from where the label's text begins, in
# picture rows 0 to 17 (window rows 27 to 44), searched within 15 pixels of its mark.
first_letter() { # screenshot, mark column
  /usr/bin/convert "$1" -crop "${LAYOUT_picture_width}x18+0+27" +repage txt:- | python3 -c '
import re, sys
mark = float(sys.argv[1])
pixels = {}
for line in sys.stdin:
    m = re.match(r"(\d+),(\d+): \((\d+),(\d+),(\d+)", line)
    if m:
        x, y, r, g, b = (int(v) for v in m.groups())
        pixels[(x, y)] = (r, g, b)
ink = [x for (x, y), c in pixels.items() if abs(x - mark) <= 15 and min(c) < 200]
start = min(ink)
print("".join("%d,%d,%d;" % pixels[(x, y)] for y in range(18) for x in range(start, start + 7)))' "$2"
}
# Read from a fresh picture until the labels are drawn: a window not yet
# painted is black, where both "letters" are the same black block.
standard_letters_differ() {
  snapshot "$WORK/standard.png" || return 1
  E_LETTER="$(first_letter "$WORK/standard.png" "$(hz_column 82.41)")" || return 1 # E2 in the default range
  D_LETTER="$(first_letter "$WORK/standard.png" "$(hz_column 146.83)")" || return 1 # D3
  [ "$E_LETTER" != "$D_LETTER" ]
}
wait_for 10 standard_letters_differ || fail "the E and D of the standard labels look alike"

# The Tuning tab (the sixth button of the Tune layout's tab bar),
# its tuning list, and "Drop D", the fourth item of the list that drops below it.
open_tab tuning || fail "the Tuning tab did not open"
choose_drop_d() {
  xdotool mousemove --window "$WID" 95 67 click 1
  sleep 0.5
  xdotool mousemove --window "$WID" 54 158 click 1
  grep -q 'tuning="Drop D"' "$CONFIG"
}
wait_for 15 choose_drop_d || fail "Drop D was not chosen and saved"
echo "Drop D chosen and saved"

open_tab tune || fail "the Tune tab did not come back"

# The first label, at D2's mark (column 36.5 of the 60 to 343 Hz range drop D
# widens the picture to), now begins with a D.
letters_differ() { # two letters as first_letter prints them: mean difference per channel
  python3 -c '
import sys
a = [int(v) for v in sys.argv[1].replace(";", ",").split(",") if v]
b = [int(v) for v in sys.argv[2].replace(";", ",").split(",") if v]
print(int(sum(abs(x - y) for x, y in zip(a, b)) / max(1, min(len(a), len(b)))))' "$1" "$2"
}
labels_are_drop_d() {
  snapshot "$WORK/tune.png" && letter="$(first_letter "$WORK/tune.png" 36.5)" \
    && [ "$(letters_differ "$letter" "$D_LETTER")" -lt "$(letters_differ "$letter" "$E_LETTER")" ] \
    && [ "$(letters_differ "$letter" "$D_LETTER")" -le 12 ]
}
if ! wait_for 15 labels_are_drop_d; then
  cp "$WORK/standard.png" "$WORK/tune.png" /tmp/ 2>/dev/null || true
  fail "the lowest string's label does not begin with D"
fi
echo "D2 label shown"

# The D2 arrow rises from the D2 mark (column 36.5 of the 60 to 343 Hz range
# drop D widens the picture to) towards 73.0 Hz, 1.1 pixels to its left. Its
# shaft's centre (weighted by how much of each pixel the arrow covers, from the
# blue channel: the arrow has none, the ground is white) lies further left near
# the head (rows 125 to 135) than near the foot (rows 165 to 175).
lean() { # screenshot: centre near the head minus centre near the foot, in pixels
  /usr/bin/convert "$1" -crop 40x200+16+27 +repage txt:- | python3 -c '
import re, sys
sums = {"head": [0.0, 0.0], "foot": [0.0, 0.0]}
for line in sys.stdin:
    m = re.match(r"(\d+),(\d+): \((\d+),(\d+),(\d+)", line)
    if not m:
        continue
    x, y, r, g, b = (int(v) for v in m.groups())
    part = "head" if 125 <= y <= 135 else "foot" if 165 <= y <= 175 else None
    if part and abs(r - g) > 40:  # the arrow, green to red, not the grey of anti-aliased ground
        w = (255 - b) / 255.0
        sums[part][0] += w * x; sums[part][1] += w
if sums["head"][1] < 10 or sums["foot"][1] < 10:
    print("none"); sys.exit()
print("%.3f" % (sums["head"][0] / sums["head"][1] - sums["foot"][0] / sums["foot"][1]))'
}
leans_flat() {
  snapshot "$WORK/tune.png" && l="$(lean "$WORK/tune.png")" && [ "$l" != none ] && python3 -c "import sys; sys.exit(0 if $l < -0.25 else 1)"
}
wait_for 20 leans_flat || fail "no D2 arrow leaning to the flat side (lean $(lean "$WORK/tune.png"))"
echo "D2 arrow leans flat by $(lean "$WORK/tune.png") pixels"

# Cents: the Tune tab shows the cents view, D2 in its top row. 73.0 Hz is 9.8
# cents below D2's 73.42 Hz; the analysis reads it to a tenth of a hertz (about
# 2.4 cents here), so the needle stands between -11.5 and -8 cents, 15 pixels
# per cent left of the target, in the orange to red of a string off tune.
# The picture begins below the tab bar.
text_pixels_right_of_name() { # screenshot: pixels not white in picture columns 47 to 62, rows 183 to 196
  /usr/bin/convert "$1" -crop 16x14+47+210 +repage txt:- | python3 -c '
import re, sys
print(sum(1 for line in sys.stdin if (m := re.search(r"\((\d+),(\d+),(\d+)", line)) and not line.startswith("#") and min(int(v) for v in m.groups()) < 160))'
}
[ "$(text_pixels_right_of_name "$WORK/tune.png")" -eq 0 ] || fail "text right of the D2 name before cents were chosen"
open_tab tuning || fail "the Tuning tab did not open again"
xdotool mousemove --window "$WID" 200 262 click 1
wait_for 5 grep -q 'offTuneUnit="cents"' "$CONFIG" || fail "cents were not chosen and saved"
open_tab tune || fail "the Tune tab did not come back"
LOW="$(cents_column -11.5)" HIGH="$(cents_column -8)"
d2_needle_flat() {
  snapshot "$WORK/cents.png" || return 1
  read -r column kind <<< "$(cents_needle "$WORK/cents.png" 0 "$LAYOUT_tab_bar_height")"
  [ "$kind" = off ] && python3 -c "import sys; sys.exit(0 if $LOW <= $column <= $HIGH else 1)"
}
wait_for 10 d2_needle_flat || fail "no D2 needle between columns $LOW and $HIGH in the off-tune colour (found: $(cents_needle "$WORK/cents.png" 0 "$LAYOUT_tab_bar_height"))"
echo "D2 needle at column $(cents_needle "$WORK/cents.png" 0 "$LAYOUT_tab_bar_height") (target $LAYOUT_cents_centre_x)"
# The cents beside the row ("-9.8 c"), right of the scale.
cents_text_pixels() { # screenshot: dark pixels right of the scale in D2's row
  local left=$(( LAYOUT_cents_centre_x + LAYOUT_cents_half_width + 4 )) top=$(( LAYOUT_tab_bar_height + LAYOUT_cents_header_height ))
  /usr/bin/convert "$1" -crop "$(( LAYOUT_picture_width - left ))x${LAYOUT_cents_row_height}+$left+$top" +repage txt:- | python3 -c '
import re, sys
print(sum(1 for line in sys.stdin if (m := re.search(r"\((\d+),(\d+),(\d+)", line)) and not line.startswith("#") and min(int(v) for v in m.groups()) < 128))'
}
[ "$(cents_text_pixels "$WORK/cents.png")" -ge 40 ] || fail "no cents written beside the D2 row"
echo "cents written beside the D2 row"
cp "$WORK/tune.png" "$WORK/cents.png" "${CORVANE_E2E_KEEP:-$WORK}/" 2>/dev/null || true

stop_program_and_check_log
echo "1 passed, 0 failed"
