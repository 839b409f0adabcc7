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

# Keeps the Tune tab's picture that shows the most strings within 40 seconds
# (all six: the recording's strum), as counted by a picture reader.
keep_fullest_strum() { # counter (count_arrows or cents_needles), file in OUT: prints the most strings seen
  local most=0 n deadline=$(( SECONDS + 40 ))
  while [ "$SECONDS" -lt "$deadline" ] && [ "$most" -lt 6 ]; do
    snapshot "$WORK/tune.png"
    n="$("$1" "$WORK/tune.png")"
    if [ "$n" -gt "$most" ]; then most=$n; cp "$WORK/tune.png" "$OUT/$2"; fi
    sleep 0.2
  done
  echo "$most"
}
cents_needles() { # screenshot: how many of the cents view's rows show a needle
  local n=0 i
  for i in 0 1 2 3 4 5; do
    [ "$(cents_needle "$1" "$i" "$LAYOUT_tab_bar_height")" != none ] && n=$(( n + 1 ))
  done
  echo "$n"
}
choose_unit() { # x of the unit's switch on the Tuning tab (Hz 150, cents 200)
  open_tab tuning || fail "the Tuning tab did not open"
  xdotool mousemove --window "$WID" "$1" 262 click 1
  sleep 0.5
  open_tab tune || fail "Tune tab did not come back"
}

# The Tune tab during the recording's strum, in Hz; then in cents (chosen on
# the Tuning tab), and back to Hz for the other tabs.
echo "Tune tab: $(keep_fullest_strum count_arrows tune-strum.png) strings with arrows"
choose_unit 200
echo "Tune tab in cents: $(keep_fullest_strum cents_needles tune-strum-cents.png) strings with needles"
choose_unit 150

# The other tabs, each reached from the Tune tab's layout.
capture_tab() { # tab name, file
  open_tab tune || fail "Tune tab did not come back"
  open_tab "$1" || fail "the $1 tab did not open"
  snapshot "$OUT/$2"
}
capture_tab sound sound-control.png
capture_tab display display-control.png
capture_tab audio audio-control.png
capture_tab help help.png
# The Tuning tab with drop D chosen from its list (the fourth item), then back to standard.
capture_tab tuning tuning.png
xdotool mousemove --window "$WID" 95 67 click 1; sleep 0.5
xdotool mousemove --window "$WID" 54 158 click 1
wait_for 5 bash -c "! xdotool search --onlyvisible --class corvane 2>/dev/null | grep -qv '^$WID\$'" || true
xdotool key Escape # a list still open is closed
sleep 2 # the list's fade-out
snapshot "$OUT/tuning.png"
echo "Screenshots in $OUT"
