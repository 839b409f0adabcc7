# Sourced by the benchmarks that measure the real program while it listens:
# a private Xvfb and JACK dummy server (the suite's fixed server name, so run
# the benchmark under the suite's lock), a G3 tone played into Corvane:in_1,
# and everything stopped again on exit.
#
#   start_program_with_tone SECONDS PROGRAM [ARGS...]
#
# leaves the program running with its output in "$WORK/program.log" and its
# PID in PROGRAM_PID; the tone lasts SECONDS plus half a minute of set-up.

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT/tools/private-services.sh"
WORK="$(mktemp -d)"
export HOME="$WORK/home"
unset XDG_CONFIG_HOME # the settings under the private home
mkdir -p "$HOME"
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait "${PIDS[@]}" 2>/dev/null || true
  stop_private_services
  rm -rf "$WORK"
}
trap cleanup EXIT

start_program_with_tone() {
  local seconds="$1"
  shift
  start_private_display
  # CORVANE_BENCH_JACK_NAME runs it beside a test suite that holds the fixed name.
  start_private_jack "${CORVANE_BENCH_JACK_NAME:-corvane-test}" "$WORK/jackd.log"
  python3 "$ROOT/tools/test-support/test-wav.py" tone "$WORK/tone.wav" 196.4 "$((seconds + 30))"

  "$@" > "$WORK/program.log" 2>&1 &
  PROGRAM_PID=$!
  PIDS+=($PROGRAM_PID)
  for _ in $(seq 100); do jack_lsp 2> /dev/null | grep -q '^Corvane:in_1$' && break; sleep 0.2; done
  jack-play "$WORK/tone.wav" > /dev/null 2>&1 &
  local play_pid=$!
  PIDS+=($play_pid)
  for _ in $(seq 50); do jack_lsp 2> /dev/null | grep -q "^jack-play-$play_pid:out_1$" && break; sleep 0.2; done
  jack_connect "jack-play-$play_pid:out_1" Corvane:in_1 || { jack_lsp; cat "$WORK/program.log" "$WORK/jackd.log"; exit 1; }
}
