#!/usr/bin/env bash
# Makes the user's guide's screenshots (docs/guide/images) from the real program:
# its own Xvfb, the demo (a private JACK server and a recorded guitar), and a
# picture of each tab. Run after ./corvane.sh build:
#
#   tools/make-screenshots.sh [build/bin/corvane]
#
# The LV2 plug-in's window (lv2-window.png) is the picture its end-to-end test
# checks, kept with:
#   CORVANE_WINDOW_SHOT=$PWD/docs/guide/images/lv2-window.png ./corvane.sh test -R Lv2Window
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
APP="${1:-$ROOT/build/bin/corvane}"
OUT="$ROOT/docs/guide/images"
source "$ROOT/tools/window-helpers.sh"
source "$ROOT/tools/private-services.sh"
load_layout "$APP"
mkdir -p "$OUT"

WORK="$(mktemp -d)"
DEMO_PID=""
cleanup() {
  [ -n "$DEMO_PID" ] && kill -TERM "$DEMO_PID" 2>/dev/null && wait "$DEMO_PID" 2>/dev/null || true
  stop_private_services
  rm -rf "$WORK"
}
trap cleanup EXIT

start_private_display || fail "Xvfb did not start"

bash "$ROOT/tools/demo.sh" "$APP" > "$WORK/demo.log" 2>&1 &
DEMO_PID=$!
find_main_window 30 || fail "no main window: $(cat "$WORK/demo.log")"

# The Tune tab during the recording's strum: all six strings at once.
most=0
deadline=$(( SECONDS + 40 ))
while [ "$SECONDS" -lt "$deadline" ] && [ "$most" -lt 6 ]; do
  snapshot "$WORK/tune.png"
  n="$(count_arrows "$WORK/tune.png")"
  if [ "$n" -gt "$most" ]; then most=$n; cp "$WORK/tune.png" "$OUT/tune-strum.png"; fi
  sleep 0.2
done
echo "Tune tab: $most strings with arrows"

# The other tabs, each reached from the Tune tab's layout.
capture_tab() { # x of the tab on the Tune layout, the tab's width, file
  click_tab 20 "$LAYOUT_tab_tune_width" || fail "Tune tab did not come back"
  click_tab "$1" "$2" || fail "tab at $1 did not open"
  snapshot "$OUT/$3"
}
capture_tab 100 "$LAYOUT_tab_sound_width" sound-control.png
capture_tab 205 "$LAYOUT_tab_display_width" display-control.png
capture_tab 305 "$LAYOUT_tab_audio_width" audio-control.png
capture_tab 380 "$LAYOUT_tab_help_width" help.png
# The Tuning tab with drop D chosen from its list (the fourth item), then back to standard.
capture_tab 430 "$LAYOUT_tab_tuning_width" tuning.png
xdotool mousemove --window "$WID" 95 67 click 1; sleep 0.5
xdotool mousemove --window "$WID" 54 158 click 1
wait_for 5 bash -c "! xdotool search --onlyvisible --class corvane 2>/dev/null | grep -qv '^$WID\$'" || true
xdotool key Escape # a list still open is closed
sleep 2 # the list's fade-out
snapshot "$OUT/tuning.png"
echo "Screenshots in $OUT"
