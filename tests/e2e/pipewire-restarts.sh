#!/usr/bin/env bash
# The real program through pw-jack on a private PipeWire daemon (as
# tests/e2e/pipewire.sh), the daemon restarted again and again as a desktop
# session restarts its sound server. After each restart the program must be back
# on the device it had (its input connected to the null sink's monitor again)
# and hold no more descriptors and threads than after the first restart: a
# client of a daemon that went away must be closed (each one kept 15 descriptors
# and 2 threads). Then SIGTERM: a clean exit.
set -euo pipefail

APP="$1"
RESTARTS="${2:-5}"
SLACK=2 # descriptors or threads that come and go with other work
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$ROOT/tools/window-helpers.sh"
source "$ROOT/tools/private-services.sh"
source "$ROOT/tools/private-pipewire.sh"

WORK="$(mktemp -d)"
APP_PID=""
cleanup() {
  stop_private_process "$APP_PID"
  stop_private_pipewire_session
}
trap cleanup EXIT
start_private_pipewire_session

descriptors() { find /proc/"$APP_PID"/fd -mindepth 1 -maxdepth 1 | wc -l; }
threads() { find /proc/"$APP_PID"/task -mindepth 1 -maxdepth 1 | wc -l; }
on_null_sink() { pw-jack jack_lsp -c 2> /dev/null | grep -A2 '^Corvane:in_1$' | grep -q 'Null Sink:monitor_FL'; }
holds_no_more() { [ "$(descriptors)" -le $((BASE_FDS + SLACK)) ] && [ "$(threads)" -le $((BASE_THREADS + SLACK)) ]; }

load_layout "$APP"
pw-jack "$APP" > "$WORK/app.log" 2>&1 &
APP_PID=$!
find_main_window 60 || fail "no main window: $(cat "$WORK/app.log")"
wait_for 30 on_null_sink || fail "the program did not open the null sink: $(cat "$WORK/app.log"; pw-jack jack_lsp -c 2>&1)"

for restart in $(seq "$RESTARTS"); do
  stop_private_pipewire
  start_private_pipewire
  wait_for 30 on_null_sink || fail "restart $restart: the program did not come back on the null sink: $(tail -5 "$WORK/app.log"; pw-jack jack_lsp -c 2>&1)"
  kill -0 "$APP_PID" 2> /dev/null || fail "the program ended at restart $restart: $(cat "$WORK/app.log")"
  if [ "$restart" = 1 ]; then
    # Whatever runs only once (the first outage's warning box) has run.
    BASE_FDS="$(descriptors)" BASE_THREADS="$(threads)"
    echo "after the first restart: $BASE_FDS descriptors, $BASE_THREADS threads"
    continue
  fi
  wait_for 10 holds_no_more \
    || fail "restart $restart: $(descriptors) descriptors and $(threads) threads, after the first $BASE_FDS and $BASE_THREADS"
  echo "restart $restart: $(descriptors) descriptors, $(threads) threads"
done

kill -TERM "$APP_PID"
status=0
wait "$APP_PID" || status=$?
APP_PID=""
[ "$status" -eq 0 ] || fail "SIGTERM ended the program with status $status: $(cat "$WORK/app.log")"
echo "1 passed, 0 failed"
