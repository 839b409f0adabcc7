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
source "$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/tools/window-helpers.sh"

WORK="$(mktemp -d)"
JALV_PID=""
PLAY_PID=""
stop() { # pid: SIGTERM, then SIGKILL if it is still there after 10 s
  [ -n "$1" ] || return 0
  kill "$1" 2>/dev/null || return 0
  for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$1" 2>/dev/null; then echo "process $1 ignored SIGTERM" >&2; kill -9 "$1" 2>/dev/null || true; fi
  wait "$1" 2>/dev/null || true
}
cleanup() {
  stop "$PLAY_PID"
  stop "$JALV_PID"
  rm -rf "$WORK"
}
trap cleanup EXIT

python3 - "$WORK/a2.wav" <<'PY'
import math, struct, sys, wave
with wave.open(sys.argv[1], "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(48000)
    w.writeframes(b"".join(struct.pack("<h", int(9000 * math.sin(2 * math.pi * 110.3 * i / 48000))) for i in range(48000 * 30)))
PY

mkdir -p "$WORK/lv2"
cp -r "$BUILD_DIR/lv2/corvane.lv2" "$WORK/lv2/"
mkfifo "$WORK/commands"
exec 3<> "$WORK/commands"
CLIENT="corvane-window-$$"
LV2_PATH="$WORK/lv2" stdbuf -o0 jalv -s -p -x -n "$CLIENT" urn:corvane:lv2:tuner <&3 > "$WORK/jalv.log" 2>&1 &
JALV_PID=$!
WID=""
find_window() { WID="$(xdotool search --onlyvisible --name '^Corvane$' 2>/dev/null | head -1 || true)"; [ -n "$WID" ]; }
wait_for 20 find_window || { cat "$WORK/jalv.log" >&2; fail "no plug-in window named Corvane"; }
find_window
check_size() { [ "$(window_size)" = "770x200" ]; }
check_size || fail "the window is $(window_size), not the picture's 770x200"

wait_for 20 bash -c "jack_lsp | grep -qx '$CLIENT:in'" || fail "no input port $CLIENT:in"
jack-play "$WORK/a2.wav" > /dev/null 2>&1 &
PLAY_PID=$!
wait_for 10 bash -c "jack_lsp | grep -qx 'jack-play-$PLAY_PID:out_1'" || fail "jack-play did not start"
jack_connect "jack-play-$PLAY_PID:out_1" "$CLIENT:in"

# The A2 arrow rises from A2's mark (column 115.2) to 110.3 Hz (column 116.1); a
# quarter of the way up its shaft (row 158) it is 4 pixels wide. For +0.3 Hz its
# colour is red (int)(0.3 * 19) = 5, green (int)(128 - 0.3 * 9) = 125.
arrow_colour_distance() { # screenshot
  /usr/bin/convert "$1" -crop 9x7+111+155 +repage txt:- | python3 -c '
import re, sys
best = 999
for line in sys.stdin:
    m = re.search(r"\((\d+),(\d+),(\d+)", line)
    if m and not line.startswith("#"):
        r, g, b = (int(v) for v in m.groups())
        best = min(best, abs(r - 5) + abs(g - 125) + abs(b - 0))
print(best)'
}
a2_arrow_shown() { snapshot "$WORK/window.png" && [ "$(arrow_colour_distance "$WORK/window.png")" -le 3 ]; }
wait_for 30 a2_arrow_shown || fail "no A2 arrow of colour (5, 125, 0) near column 115, row 158 (closest differs by $(arrow_colour_distance "$WORK/window.png"))"
echo "A2 arrow shown in its in-tune colour"
[ -n "${CORVANE_WINDOW_SHOT:-}" ] && cp "$WORK/window.png" "$CORVANE_WINDOW_SHOT"

# No other string has an arrow: below the marks, only the white ground and the
# A2 arrow's columns hold colour.
coloured_columns=$(/usr/bin/convert "$WORK/window.png" -crop 770x40+0+140 +repage txt:- | python3 -c '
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

latest() { grep -o "^[> ]*$1 = [-0-9.]*" "$WORK/jalv.log" | tail -1 | awk '{print $NF}'; }
wait_for 10 bash -c "grep -q 'a2_hz = 110.3' '$WORK/jalv.log'" || fail "jalv printed no change of a2_hz to 110.3 (last: $(latest a2_hz))"
echo "1 passed, 0 failed"
