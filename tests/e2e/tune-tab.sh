#!/usr/bin/env bash
# End to end, as a player would: the real program on the test display and the
# test JACK server (./corvane.sh test provides both), an 82.71 Hz tone (E2 at
# 440 Hz, 82.41 Hz, plus 0.3 Hz) played into its input, the E2 arrow checked on a screenshot, then the "strings off tune
# values (Hz)" switch clicked, found in the settings file, and its value found
# written under the E2 arrow.
set -euo pipefail

APP="$1"
source "$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/tools/window-helpers.sh"
start_private_run


python3 "$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/tools/test-support/test-wav.py" tone "$WORK/e2.wav" 82.71 30 12000

start_program_playing "$APP" "$WORK/e2.wav"

# The E2 arrow runs from the E2 mark (column 37.7) up to 82.71 Hz (column 38.5);
# a quarter of the way up its shaft it is 4 pixels wide around column 38. For
# +0.3 Hz its colour is red (int)(0.3 * 19) = 5, green (int)(128 - 0.3 * 9) = 125.
# Five passes are averaged (about 1.7 s): until they have settled the arrow has
# another colour, so screenshots are taken until it shows this one.
arrow_colour_distance() { # screenshot: the smallest colour difference near column 37, row 186
  closest_colour "$1" 7x5+34+184 5 125 0
}
arrow_in_tune() {
  snapshot "$WORK/tune.png" && [ "$(arrow_colour_distance "$WORK/tune.png")" -le 3 ]
}
wait_for 30 arrow_in_tune || fail "no pixel of the E2 arrow colour (5, 125, 0) near column 37, row 186 (closest differs by $(arrow_colour_distance "$WORK/tune.png"))"
echo "E2 arrow found in its in-tune colour"

# The texts under the arrows end on the picture's row 196 (window row 223). With
# the values off, E2's name is centred under its mark (columns 29 .. 44); with
# them on, "+0.3 Hz" starts with "+0.3" centred there and " Hz" reaches to about
# column 70. Text pixels are the arrow's colour blended with the white ground
# (the same share of it in all three channels); count those of at least half
# strength right of the name, where only " Hz" can be.
text_pixels_right_of_name() { # screenshot
  /usr/bin/convert "$1" -crop 30x19+48+208 +repage txt:- | python3 -c '
import re, sys
n = 0
for line in sys.stdin:
    m = re.search(r"\((\d+),(\d+),(\d+)", line)
    if m and not line.startswith("#"):
        r, g, b = (int(v) for v in m.groups())
        shares = ((255 - r) / 250, (255 - g) / 130, (255 - b) / 255)
        if min(shares) >= 0.5 and max(shares) - min(shares) <= 0.06:
            n += 1
print(n)'
}
before="$(text_pixels_right_of_name "$WORK/tune.png")"
[ "$before" -eq 0 ] || fail "text right of the E2 name before the values were switched on ($before pixels)"

# "Display Control" tab, then the "strings off tune values (Hz)" switch.
# The window takes the size of the tab it shows.
eval "$(xdotool getwindowgeometry --shell "$WID")"
TUNE_SIZE="${WIDTH}x${HEIGHT}"
other_tab_shown() { [ "$(window_size)" != "$TUNE_SIZE" ]; }
xdotool mousemove --window "$WID" 205 13 click 1
wait_for 10 other_tab_shown || fail "the Display Control tab did not open"
xdotool mousemove --window "$WID" 132 245 click 1
CONFIG="$HOME/.config/corvane/config_9.6.2.Xml"
wait_for 5 grep -q 'showStringsOffTuneValues="1"' "$CONFIG" || fail "the switch was not saved"
echo "showStringsOffTuneValues saved"

# Back on the Tune tab the value is written under the arrow, in its colour.
xdotool mousemove --window "$WID" 26 13 click 1
values_shown() {
  [ "$(window_size)" = "$TUNE_SIZE" ] && snapshot "$WORK/values.png" \
    && [ "$(text_pixels_right_of_name "$WORK/values.png")" -ge 10 ]
}
wait_for 10 values_shown || fail "no off-tune value under the E2 arrow ($(text_pixels_right_of_name "$WORK/values.png" 2>/dev/null || echo no) text pixels right of the name)"
echo "off-tune value shown under the E2 arrow"
cp "$WORK/tune.png" "$WORK/values.png" "${CORVANE_E2E_KEEP:-$WORK}/" 2>/dev/null || true

# Asked to stop by the system (SIGTERM), the tuner quits as from its close
# button: exit status 0, and its JACK ports are gone at once (a killed client
# would linger in the server until a time-out).
kill -TERM "$APP_PID"
status=0
wait "$APP_PID" || status=$?
APP_PID=""
[ "$status" -eq 0 ] || fail "SIGTERM ended the tuner with status $status"
jack_lsp | grep -q '^Corvane:' && fail "the tuner's JACK ports outlived it"
echo "SIGTERM: clean exit"

# A sanitizer build writes its reports to the program's output; one that came
# after the checks above changed nothing they saw.
if grep -q "Sanitizer" "$WORK/app.log"; then
  cat "$WORK/app.log" >&2
  fail "the program reported a sanitizer error"
fi
echo "1 passed, 0 failed"
