#!/usr/bin/env bash
# End to end on the Sound Control tab, as a player would use it: the real
# program on the test display and the test JACK server.
#  1. A reference tone switched on from the tab: what Corvane:out_1 plays is the
#     string's sine at the expected amplitude.
#  2. A recorded tone played into Corvane:in_1 and recorded through the tab, raw
#     and then filtered, each saved through the save dialog: the saved files are
#     16-bit mono at the device rate and at the analysis rate, holding the tone.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
APP="$1"
ANALYZE="$2"
source "$ROOT/tools/window-helpers.sh"
load_layout "$APP"
start_private_run
export TMPDIR="$WORK/tmp"
mkdir -p "$HOME/Music" "$TMPDIR"

# WAV facts as "rate channels bits peak hz".
wav_facts() { python3 "$ROOT/tools/test-support/test-wav.py" facts "$1"; }

python3 "$ROOT/tools/test-support/test-wav.py" tone "$WORK/a2.wav" 110.4 60 8000

"$APP" > "$WORK/app.log" 2>&1 &
APP_PID=$!
find_main_window 30 || fail "no main window: $(cat "$WORK/app.log")"
wait_for 10 bash -c "jack_lsp | grep -q '^Corvane:out_1$'" || fail "no JACK output port Corvane:out_1"
open_tab sound || fail "the Sound Control tab did not open"

# --- 1. the E2 tone from its button, captured at Corvane:out_1 ----------------
# The panel starts 27 pixels below the window's top (the tab bar).
click_at() { xdotool mousemove --window "$WID" "$1" "$(( $2 + 27 ))" click 1; }
click_at 32 64 # "E2soundToggleButton" (18, 52, 28, 24)
jack-record -n 1 -p Corvane:out_1 -t 2 "$WORK/out.wav" > /dev/null 2>&1 &
RECORD_PID=$!
wait "$RECORD_PID" || true
RECORD_PID=""
read -r rate channels bits peak hz <<< "$(wav_facts "$WORK/out.wav")"
echo "out_1: $rate Hz, peak $peak, $hz Hz"
# First start: strings and output at 1.0, one tone: amplitude 1.0 at E2's 82.41 Hz.
python3 -c "import sys; sys.exit(0 if abs($peak - 1.0) < 0.02 and abs($hz - 82.41) < 0.5 else 1)" \
  || fail "Corvane:out_1 played peak $peak at $hz Hz, not E2's 82.41 Hz sine at 1.0"
"$ANALYZE" --threshold 1 "$WORK/out.wav" | tail -1 | python3 -c '
import json, sys
e2 = json.loads(sys.stdin.read())["strings"][0]
sys.exit(0 if e2["name"] == "E2" and e2["detected"] and abs(e2["hz"] - 82.406889) < 0.005 else 1)' \
  || fail "the analyser does not find the 82.41 Hz tone in what Corvane:out_1 played"
echo "ok: the E2 tone plays at 82.41 Hz, amplitude 1.0"
click_at 267 64 # "All off"

# --- 2. recordings of the played tone through the tab -------------------------
jack-play "$WORK/a2.wav" > /dev/null 2>&1 &
PLAY_PID=$!
wait_for 10 bash -c "jack_lsp | grep -q '^jack-play-$PLAY_PID:out_1$'" || fail "jack-play did not start"
jack_connect "jack-play-$PLAY_PID:out_1" Corvane:in_1

TEMP_FILE="$TMPDIR/corvane-$(id -u)/corvane_Audio_Recording.wav"
SAVED="$HOME/Music/corvane_Audio_Recording.wav"
record_and_save() { # seconds of sound to record
  click_at 328 236 # "Start"
  wait_for 10 test -f "$TEMP_FILE" || fail "no recording started in $TEMP_FILE"
  # The file grows in 32 KB steps (the stream's buffer), which at the analysis
  # rate takes 20 s: what is waited for is an amount of sound, so this is time.
  sleep "$1"
  click_at 380 236 # "Stop": the save dialog
  wait_for 15 xdotool search --onlyvisible --name "^Save Audio File as" || fail "no save dialog"
  local dialog
  dialog="$(xdotool search --onlyvisible --name "^Save Audio File as" | head -1)"
  # The dialog proposes the temporary file's name in the music folder: accept it.
  press_return_in "$dialog"
  wait_for 15 test -s "$SAVED" || fail "nothing saved at $SAVED"
  wait_for 10 bash -c "! xdotool search --onlyvisible --name '^Save Audio File as'" || fail "the save dialog stayed open"
}

record_and_save 2
read -r rate channels bits peak hz <<< "$(wav_facts "$SAVED")"
echo "raw recording: $rate Hz, $channels channel(s), $bits bits, $hz Hz"
[ "$rate" = 48000 ] && [ "$channels" = 1 ] && [ "$bits" = 16 ] || fail "raw recording is $rate Hz, $channels channels, $bits bits"
python3 -c "import sys; sys.exit(0 if abs($hz - 110.4) < 0.6 else 1)" || fail "raw recording holds $hz Hz, not the 110.4 Hz played"
mv "$SAVED" "$WORK/raw.wav"
echo "ok: raw recording saved, 48000 Hz 16-bit mono, 110.4 Hz"

click_at 354 186 # "Filtered sound"
record_and_save 3
read -r rate channels bits peak hz <<< "$(wav_facts "$SAVED")"
echo "filtered recording: $rate Hz, $channels channel(s), $bits bits, $hz Hz"
[ "$rate" = 750 ] && [ "$channels" = 1 ] && [ "$bits" = 16 ] || fail "filtered recording is $rate Hz, $channels channels, $bits bits"
python3 -c "import sys; sys.exit(0 if abs($hz - 110.4) < 1.5 else 1)" || fail "filtered recording holds $hz Hz, not the 110.4 Hz played"
echo "ok: filtered recording saved, 750 Hz 16-bit mono, 110.4 Hz"

fail_on_sanitizer_report
echo "1 passed, 0 failed"
