#!/usr/bin/env bash
# End to end, as a player would: the real program on the test display and the
# test JACK server (./corvane.sh test provides both), an 82.3 Hz tone played into
# its input, the E2 arrow checked on a screenshot, then the "strings off tune
# values (Hz)" switch clicked and found in the settings file.
set -euo pipefail

APP="$1"
if [ -z "${DISPLAY:-}" ] || [ -z "${JACK_DEFAULT_SERVER:-}" ]; then
  echo "needs DISPLAY and JACK_DEFAULT_SERVER (./corvane.sh test sets both)" >&2
  exit 1
fi

WORK="$(mktemp -d)"
export HOME="$WORK/home"
mkdir -p "$HOME"
APP_PID=""
PLAY_PID=""
cleanup() {
  [ -n "$PLAY_PID" ] && kill "$PLAY_PID" 2>/dev/null || true
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

wait_for() { # seconds, command...
  local limit=$(( $1 * 10 )); shift
  for _ in $(seq "$limit"); do
    if "$@" > /dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}

python3 - "$WORK/e2.wav" <<'PY'
import math, struct, sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(48000)
    w.writeframes(b"".join(struct.pack("<h", int(12000 * math.sin(2 * math.pi * 82.3 * i / 48000))) for i in range(48000 * 30)))
PY

"$APP" > "$WORK/app.log" 2>&1 &
APP_PID=$!
# xdotool's search walks every window and gives up with BadWindow when one
# vanishes under it (the splash screen closing), so a failed search is retried.
WID=""
for _ in $(seq 150); do
  WID="$(xdotool search --onlyvisible --name "^Corvane v. 9.6.2$" 2>/dev/null | head -1 || true)"
  [ -n "$WID" ] && break
  sleep 0.1
done
[ -n "$WID" ] || fail "no main window"

# A picture of the window: the root window cropped to the window's place (no
# window manager here, so the window is exactly its content).
snapshot() {
  eval "$(xdotool getwindowgeometry --shell "$WID")"
  timeout 20 import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$1"
}
wait_for 10 bash -c "jack_lsp | grep -q '^Corvane:in_1$'" || fail "no JACK input port named Corvane:in_1"

jack-play "$WORK/e2.wav" > /dev/null 2>&1 &
PLAY_PID=$!
wait_for 10 bash -c "jack_lsp | grep -q '^jack-play-$PLAY_PID:out_1$'" || fail "jack-play did not start"
jack_connect "jack-play-$PLAY_PID:out_1" Corvane:in_1

# Five passes are averaged (about 1.7 s); wait until the average has settled.
sleep 5
snapshot "$WORK/tune.png"

# The E2 arrow runs from the E2 mark (column 36.5) up to 82.3 Hz (column 37.4);
# a quarter of the way up its shaft it is 4 pixels wide around column 37. For
# +0.3 Hz its colour is red (int)(0.3 * 19) = 5, green (int)(128 - 0.3 * 9) = 125.
found=$(/usr/bin/convert "$WORK/tune.png" -crop 7x5+34+184 +repage txt:- | python3 -c '
import re, sys
best = 999
for line in sys.stdin:
    m = re.search(r"\((\d+),(\d+),(\d+)", line)
    if m and not line.startswith("#"):
        r, g, b = (int(v) for v in m.groups())
        best = min(best, abs(r - 5) + abs(g - 125) + abs(b - 0))
print(best)')
[ "$found" -le 3 ] || fail "no pixel of the E2 arrow colour (5, 125, 0) near column 37, row 186 (closest differs by $found)"
echo "E2 arrow found in its in-tune colour"

# "Display Control" tab, then the "strings off tune values (Hz)" switch.
xdotool mousemove --window "$WID" 205 13 click 1
sleep 1
xdotool mousemove --window "$WID" 132 245 click 1
CONFIG="$HOME/.config/corvane/config_9.6.2.Xml"
wait_for 5 grep -q 'showStringsOffTuneValues="1"' "$CONFIG" || fail "the switch was not saved"
echo "showStringsOffTuneValues saved"

# Back on the Tune tab the value is shown under the arrow.
xdotool mousemove --window "$WID" 26 13 click 1
sleep 1.5
snapshot "$WORK/values.png"
cp "$WORK/tune.png" "$WORK/values.png" "${CORVANE_E2E_KEEP:-$WORK}/" 2>/dev/null || true

# A sanitizer build writes its reports to the program's output; one that came
# after the checks above changed nothing they saw.
if grep -q "Sanitizer" "$WORK/app.log"; then
  cat "$WORK/app.log" >&2
  fail "the program reported a sanitizer error"
fi
echo "1 passed, 0 failed"
