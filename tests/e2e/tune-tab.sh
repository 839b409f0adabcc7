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


python3 "$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/tools/test-support/test-wav.py" tone "$WORK/e2.wav" 82.71,530 30 24000

start_program_playing "$APP" "$WORK/e2.wav"

# The E2 arrow runs from the E2 mark (column 37.7) up to 82.71 Hz (column 38.5);
# a quarter of the way up its shaft it is 4 pixels wide around column 38. At
# +0.3 Hz E2 is 6.3 cents sharp, beyond the in-tune tolerance of 2 cents: its
# colour is the orange to red of a string off tune (red well above green, no
# blue), never the in-tune green. Five passes are averaged (about 1.7 s): until
# they have settled the arrow may have another colour, so screenshots are taken
# until it shows this one.
arrow_pixels() { # screenshot, class (in or off): pixels of that colour class near column 37, row 186
  /usr/bin/convert "$1" -crop 7x5+34+184 +repage txt:- | python3 -c '
import re, sys
n = 0
for line in sys.stdin:
    m = re.search(r"\((\d+),(\d+),(\d+)", line)
    if m and not line.startswith("#"):
        r, g, b = (int(v) for v in m.groups())
        if b < 60 and (g > r + 60 if sys.argv[1] == "in" else r > g + 60):
            n += 1
print(n)' "$2"
}
arrow_off_tune() {
  snapshot "$WORK/tune.png" && [ "$(arrow_pixels "$WORK/tune.png" off)" -ge 6 ] && [ "$(arrow_pixels "$WORK/tune.png" in)" -eq 0 ]
}
wait_for 30 arrow_off_tune || fail "no E2 arrow in the off-tune colour near column 37, row 186 ($(arrow_pixels "$WORK/tune.png" off) orange-red and $(arrow_pixels "$WORK/tune.png" in) green pixels)"
echo "E2 arrow, 6 cents sharp, found in the off-tune colour"

# The texts under the arrows end on the picture's row 196 (window row 223). With
# the values off, E2's name is centred under its mark (columns 29 .. 44); with
# them on, "+0.3 Hz" starts with "+0.3" centred there and " Hz" reaches to about
# column 70. Count the text's pixels (well darker than the white ground in some
# channel) right of the name, where only " Hz" can be.
text_pixels_right_of_name() { # screenshot
  /usr/bin/convert "$1" -crop 30x19+48+208 +repage txt:- | python3 -c '
import re, sys
print(sum(1 for line in sys.stdin if (m := re.search(r"\((\d+),(\d+),(\d+)", line)) and not line.startswith("#") and min(int(v) for v in m.groups()) < 128))'
}
# "Display Control" tab (a click a busy window missed is repeated), then the
# "strings off tune values (Hz)" switch.
open_tab display || fail "the Display Control tab did not open"
CONFIG="$HOME/.config/corvane/config_9.6.2.Xml"
switch_saved() { grep -q 'showStringsOffTuneValues="1"' "$CONFIG"; }
# A click that reached the window before the tab had laid itself out is
# missed: it is repeated while the file still holds the switch off.
for _ in 1 2 3; do
  xdotool mousemove --window "$WID" 132 245 click 1
  wait_for 5 switch_saved && break
done
switch_saved || fail "the switch was not saved"
echo "showStringsOffTuneValues saved"

# Back on the Tune tab the value is written under the arrow, in its colour.
open_tab tune || fail "the Tune tab did not open again"
values_shown() {
  snapshot "$WORK/values.png" && [ "$(text_pixels_right_of_name "$WORK/values.png")" -ge 10 ]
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

fail_on_sanitizer_report
echo "1 passed, 0 failed"
