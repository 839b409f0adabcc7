#!/usr/bin/env bash
# The message thread's longest stall over SECONDS of analysis (default 60) with
# every tab visited and Auto Calibrate run twice: the real main window, a tone
# played into its input on a private JACK dummy server, under Xvfb.
#
#   flock /tmp/corvane-jack.lock bash bench/message-stall.sh build/bin/corvane-stall-probe [SECONDS]
#
# Uses the same fixed JACK server name as the test suite: run it under the
# suite's lock.
set -euo pipefail

PROBE="$(realpath "$1")"
SECONDS_TO_MEASURE="${2:-60}"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT/tools/private-services.sh"
WORK="$(mktemp -d)"
export HOME="$WORK/home"
mkdir -p "$HOME"
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait "${PIDS[@]}" 2>/dev/null || true
  stop_private_services
  rm -rf "$WORK"
}
trap cleanup EXIT

start_private_display
start_private_jack corvane-test "$WORK/jackd.log"
python3 "$ROOT/tools/test-support/test-wav.py" tone "$WORK/tone.wav" 196.4 "$((SECONDS_TO_MEASURE + 30))"

"$PROBE" "$SECONDS_TO_MEASURE" > "$WORK/probe.log" 2>&1 &
PROBE_PID=$!
PIDS+=($PROBE_PID)
for _ in $(seq 100); do jack_lsp 2> /dev/null | grep -q '^Corvane:in_1$' && break; sleep 0.2; done
jack-play "$WORK/tone.wav" > /dev/null 2>&1 &
PLAY_PID=$!
PIDS+=($PLAY_PID)
for _ in $(seq 50); do jack_lsp 2> /dev/null | grep -q "^jack-play-$PLAY_PID:out_1$" && break; sleep 0.2; done
jack_connect "jack-play-$PLAY_PID:out_1" Corvane:in_1 || { jack_lsp; cat "$WORK/probe.log" "$WORK/jackd.log"; exit 1; }

status=0
wait "$PROBE_PID" || status=$?
cat "$WORK/probe.log"
exit "$status"
