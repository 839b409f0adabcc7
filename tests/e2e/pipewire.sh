#!/usr/bin/env bash
# The real program on PipeWire, as on a current desktop: a private PipeWire daemon
# (its own runtime, config and state folders, no session bus) with a null sink
# whose ports are set up as a session manager would, the program started through
# pw-jack on a private Xvfb, and tones played into Corvane:in_1 by jack-play,
# itself on PipeWire's JACK. While tones play the quantum goes 64 -> 1024 -> 256
# frames and the rate 48000 -> 44100 Hz; after each change a new tone must light
# its own string in its in-tune colour (readings continue, at the right rate), and
# the program must say it follows the new block size and rate. Then SIGTERM: a
# clean exit, its ports gone.
set -euo pipefail

APP="$1"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$ROOT/tools/window-helpers.sh"
source "$ROOT/tools/private-services.sh"
source "$ROOT/tools/private-pipewire.sh"

WORK="$(mktemp -d)"
APP_PID="" PLAY_PID=""
cleanup() {
  local pid
  for pid in $PLAY_PID $APP_PID; do stop_private_process "$pid"; done
  stop_private_pipewire_session
}
trap cleanup EXIT
start_private_pipewire_session

quantum() { # frames: forced on the graph, then waited for as JACK clients see it
  pw-metadata -n settings 0 clock.force-quantum "$1" > /dev/null
  wait_for 10 bash -c "[ \"\$(pw-jack jack_bufsize 2> /dev/null)\" = '$1' ]" || fail "the quantum did not become $1"
}
rate() { # Hz
  pw-metadata -n settings 0 clock.force-rate "$1" > /dev/null
  wait_for 10 bash -c "[ \"\$(pw-jack jack_samplerate 2> /dev/null)\" = '$1' ]" || fail "the rate did not become $1 Hz"
}
quantum 256

load_layout "$APP"
pw-jack "$APP" > "$WORK/app.log" 2>&1 &
APP_PID=$!
find_main_window 30 || fail "no main window: $(cat "$WORK/app.log")"
wait_for 10 bash -c "pw-jack jack_lsp | grep -qx 'Corvane:in_1'" || fail "no input port Corvane:in_1: $(cat "$WORK/app.log")"
pw-jack jack_lsp -c > "$WORK/connections.txt"
grep -A2 '^Corvane:in_1$' "$WORK/connections.txt" | grep -q 'Null Sink:monitor_FL' \
  || fail "the program did not open the null sink: $(cat "$WORK/connections.txt")"
echo "opened the Null Sink through pw-jack"

# Plays a tone, with an unrelated second note that keeps the six-string view
# (jack-play resamples it to the graph's rate when it starts), in place of the
# one before.
play() { # hertz
  stop_private_process "$PLAY_PID"
  python3 "$ROOT/tools/test-support/test-wav.py" tone "$WORK/tone.wav" "$1,530" 60 18000
  pw-jack jack-play "$WORK/tone.wav" > /dev/null 2>&1 &
  PLAY_PID=$!
  wait_for 10 bash -c "pw-jack jack_lsp | grep -qx 'jack-play-$PLAY_PID:out_1'" || fail "jack-play did not start"
  pw-jack jack_connect "jack-play-$PLAY_PID:out_1" Corvane:in_1
}

# One arrow only, and near the string's column (a quarter of the way up its
# shaft) the in-tune colour (0, 128, 0) of a tone about one cent sharp. At a rate
# the program did not follow the tone would read 8.8 % off, far outside it.
STRING_HZ=""
reads_string() {
  snapshot "$WORK/tuner.png" || return 1
  [ "$(count_arrows "$WORK/tuner.png")" = 1 ] || return 1
  local column
  column="$(python3 -c "print(int($(hz_column "$STRING_HZ")) - 3)")"
  [ "$(closest_colour "$WORK/tuner.png" "7x5+$column+184" 0 128 0)" -le 3 ]
}
expect_reading() { # string name, target hertz, what changed
  STRING_HZ="$2"
  play "$(python3 -c "print($2 * 1.0006)")"
  if ! wait_for 30 reads_string; then
    cp "$WORK/tuner.png" "${CORVANE_E2E_KEEP:-/tmp}/pipewire-$1.png" 2> /dev/null || true
    fail "after $3 the $1 tone was not read (kept in ${CORVANE_E2E_KEEP:-/tmp}/pipewire-$1.png): $(tail -5 "$WORK/app.log")"
  fi
  kill -0 "$APP_PID" 2> /dev/null || fail "the program ended after $3: $(cat "$WORK/app.log")"
  echo "$1 read after $3"
}
follows() { # blocks, rate: the program's own word that it runs with them
  wait_for 5 grep -q "now runs blocks of $1 samples at $2 Hz" "$WORK/app.log" \
    || fail "the program did not follow $1-sample blocks at $2 Hz: $(cat "$WORK/app.log")"
}

expect_reading E2 82.4068892282175 "the start at 256 frames"
quantum 64
follows 64 48000
expect_reading A2 110 "the quantum went to 64 frames"
quantum 1024
follows 1024 48000
expect_reading D3 146.832383958704 "the quantum went to 1024 frames"
quantum 256
follows 256 48000
expect_reading G3 195.997717990875 "the quantum went back to 256 frames"
rate 44100
follows 256 44100
expect_reading B3 246.941650628062 "the rate went to 44100 Hz"

# Asked to stop by the system (SIGTERM), it quits as from its close button.
kill -TERM "$APP_PID"
status=0
wait "$APP_PID" || status=$?
APP_PID=""
[ "$status" -eq 0 ] || fail "SIGTERM ended the program with status $status: $(cat "$WORK/app.log")"
pw-jack jack_lsp | grep -q '^Corvane:' && fail "the program's ports outlived it"
echo "SIGTERM: clean exit"
echo "1 passed, 0 failed"
