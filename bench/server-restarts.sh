#!/usr/bin/env bash
# What the running tuner keeps of each sound-server restart: the real program on
# a private Xvfb, its sound server stopped and started again RESTARTS times
# (default 10), and after each return (once the tuner's port is back) the
# program's open file descriptors, threads and resident memory. A client of the
# server that is not closed when its server goes shows as a steady climb.
#
#   flock /work/jack-suite.lock bash bench/server-restarts.sh build/bin/corvane [jack|pipewire|both] [RESTARTS]
#
# jack: a JACK dummy server under the suite's fixed name (so run it under the
# suite's lock). pipewire: a private PipeWire daemon with a null sink, the
# program started through pw-jack (as tests/e2e/pipewire.sh does).
set -euo pipefail

APP="$(realpath "$1")"
SERVERS="${2:-both}"
RESTARTS="${3:-10}"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT/tools/window-helpers.sh"
source "$ROOT/tools/private-services.sh"
source "$ROOT/tools/private-pipewire.sh"

BASE_WORK="$(mktemp -d)"
APP_PID=""
cleanup() {
  stop_private_process "$APP_PID"
  stop_private_pipewire
  stop_private_services
  rm -rf "$BASE_WORK"
}
trap cleanup EXIT

# One line: restart number, descriptors, threads, resident kB, and the threads
# named after the client (PipeWire's JACK names its loop "pw-Corvane").
sample() { # label
  local fds threads rss named
  fds="$(find /proc/"$APP_PID"/fd -mindepth 1 -maxdepth 1 2> /dev/null | wc -l)"
  threads="$(find /proc/"$APP_PID"/task -mindepth 1 -maxdepth 1 2> /dev/null | wc -l)"
  rss="$(awk '/^VmRSS:/{print $2}' /proc/"$APP_PID"/status)"
  named="$(cat /proc/"$APP_PID"/task/*/comm 2> /dev/null | grep -c Corvane || true)"
  printf '%-10s %8s %8s %10s %14s\n' "$1" "$fds" "$threads" "$rss" "$named"
}
header() { printf '%-10s %8s %8s %10s %14s\n' restart fds threads "RSS kB" "*Corvane* thr"; }

# Asks the program to quit (SIGTERM, as the desktop does) and says how it ended.
end_program() {
  local status=0
  kill -TERM "$APP_PID"
  wait "$APP_PID" || status=$?
  APP_PID=""
  echo "quit: exit status $status"
}

# The tuner's input port is listed again (the device watch reopened the device),
# then a moment for whatever the reopening started to settle.
wait_for_tuner_port() { # lister command...
  wait_for 20 bash -c "$* 2> /dev/null | grep -qx 'Corvane:in_1'" || fail "the tuner's port did not come back: $(tail -5 "$WORK/app.log")"
  sleep 2
}

run_on_jack() {
  WORK="$BASE_WORK/jack"
  mkdir -p "$WORK/home"
  export HOME="$WORK/home"
  unset XDG_CONFIG_HOME
  start_private_display
  start_private_jack corvane-test "$WORK/jackd.log"
  "$APP" > "$WORK/app.log" 2>&1 &
  APP_PID=$!
  wait_for_tuner_port jack_lsp
  echo "== JACK dummy server (jackd), $RESTARTS restarts"
  header
  sample start
  for i in $(seq "$RESTARTS"); do
    stop_private_process "$PRIVATE_JACK_PID"
    PRIVATE_JACK_PID=""
    sleep 1.5 # three polls of the device watch: the outage is noticed
    JACK_NO_AUDIO_RESERVATION=1 jackd -n corvane-test --no-realtime -d dummy -r 48000 -p 512 >> "$WORK/jackd.log" 2>&1 &
    PRIVATE_JACK_PID=$!
    jack_wait -w -t 10 > /dev/null 2>&1 || fail "jackd did not start again"
    wait_for_tuner_port jack_lsp
    sample "$i"
  done
  end_program
  stop_private_services
}

run_on_pipewire() {
  WORK="$BASE_WORK/pipewire"
  mkdir -p "$WORK"
  start_private_pipewire_session
  pw-jack "$APP" > "$WORK/app.log" 2>&1 &
  APP_PID=$!
  wait_for_tuner_port pw-jack jack_lsp
  echo "== PipeWire's JACK (pw-jack), $RESTARTS restarts"
  header
  sample start
  for i in $(seq "$RESTARTS"); do
    stop_private_pipewire
    sleep 1.5
    start_private_pipewire
    wait_for_tuner_port pw-jack jack_lsp
    sample "$i"
  done
  end_program
  stop_private_pipewire_session
}

case "$SERVERS" in
  jack) run_on_jack ;;
  pipewire) run_on_pipewire ;;
  both) run_on_jack; run_on_pipewire ;;
  *) echo "usage: $0 PROGRAM [jack|pipewire|both] [RESTARTS]" >&2; exit 2 ;;
esac
