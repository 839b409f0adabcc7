#!/usr/bin/env bash
# The display and the sound server going away together, as at logout, when the
# display server crashes or a remote session drops: the real program, a tone
# playing into it and its output recorded, on a display and a JACK server of
# this script's own, both stopped at once, round after round. Every round the
# program must end by itself within a few seconds, by exiting (not by a signal,
# so no crash and no core). Then a program whose first SIGTERM is not
# answered ends at the second.
#
# Usage: display-loss.sh PROGRAM [ROUNDS]   (ROUNDS default 10; with
# CORVANE_DISPLAY_LOSS_COUNT_ONLY=1 every round is run and the crashes and hangs
# are counted before the verdict, to measure a build)
set -uo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
APP="$1"
ROUNDS="${2:-10}"
source "$ROOT/tools/window-helpers.sh"
source "$ROOT/tools/private-services.sh"
load_layout "$APP"

# One fixed name (JACK keeps a small table of server names, reclaimed only by
# the same name), none of the names the test suite's own servers use.
SERVER_NAME="corvane-display-loss"
# How long the program may take to end once its display is gone. It gives
# itself a shorter deadline; the rest is slack for a loaded machine.
END_SECONDS=8

WORK="$(mktemp -d)"
export HOME="$WORK/home"
unset XDG_CONFIG_HOME # the settings under the private home
mkdir -p "$HOME"
RUN_PID="" PLAY_PID="" RECORD_PID=""
cleanup() {
  local pid
  for pid in $RECORD_PID $PLAY_PID; do kill "$pid" 2> /dev/null || true; done
  [ -n "$RUN_PID" ] && [ -s "$WORK/app.pid" ] && kill -KILL "$(cat "$WORK/app.pid")" 2> /dev/null
  stop_private_services
  wait 2> /dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

python3 "$ROOT/tools/test-support/test-wav.py" tone "$WORK/a2.wav" 110.3 60 12000

# Runs the program and writes how it ended to $WORK/app.end: "exit N" or
# "signal N" (a shell's $? cannot tell _exit(143) from death by SIGTERM). Its PID
# is in $WORK/app.pid. No core files are written: the status names the signal.
start_program() {
  rm -f "$WORK/app.pid" "$WORK/app.end"
  python3 - "$APP" "$WORK/app.pid" "$WORK/app.end" > "$WORK/app.log" 2>&1 << 'EOF' &
import resource, subprocess, sys
resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
program = subprocess.Popen([sys.argv[1]])
open(sys.argv[2], "w").write("%d\n" % program.pid)
status = program.wait()
open(sys.argv[3] + ".tmp", "w").write("signal %d\n" % -status if status < 0 else "exit %d\n" % status)
import os
os.rename(sys.argv[3] + ".tmp", sys.argv[3])
EOF
  RUN_PID=$!
  wait_for 10 test -s "$WORK/app.pid" || fail "the program did not start"
  APP_PID="$(cat "$WORK/app.pid")"
}

program_ended() { [ -s "$WORK/app.end" ]; }

# Waits for the program's window and its JACK ports, plays the tone into its
# input and records its output until sound has arrived in the recording.
start_sound() {
  find_main_window 30 || { cat "$WORK/app.log" >&2; fail "no main window"; }
  wait_for 15 bash -c "jack_lsp | grep -q '^Corvane:out_1$'" || fail "no JACK ports named Corvane:in_1 and Corvane:out_1"
  jack-play "$WORK/a2.wav" > /dev/null 2>&1 &
  PLAY_PID=$!
  jack-record -n 1 -p Corvane:out_1 -t 60 "$WORK/out.wav" > /dev/null 2>&1 &
  RECORD_PID=$!
  wait_for 10 bash -c "jack_lsp | grep -q '^jack-play-$PLAY_PID:out_1$'" || fail "jack-play did not start"
  jack_connect "jack-play-$PLAY_PID:out_1" Corvane:in_1 || fail "could not connect the tone to Corvane:in_1"
  # Recording has begun once the file has more than its header.
  wait_for 10 bash -c "[ \$(stat -c %s '$WORK/out.wav' 2> /dev/null || echo 0) -gt 48000 ]" || fail "nothing recorded from Corvane:out_1"
}

stop_sound_clients() {
  local pid
  for pid in $RECORD_PID $PLAY_PID; do kill "$pid" 2> /dev/null || true; wait "$pid" 2> /dev/null; done
  RECORD_PID="" PLAY_PID=""
  rm -f "$WORK/out.wav"
}

crashes=0 hangs=0 unannounced=0 clean=0
for round in $(seq 1 "$ROUNDS"); do
  start_private_display || fail "round $round: no private display"
  start_private_jack "$SERVER_NAME" "$WORK/jack.log" || fail "round $round: no private JACK server"
  start_program
  start_sound

  # Display and sound server stopped at the same moment.
  kill -TERM "$PRIVATE_XVFB_PID" "$PRIVATE_JACK_PID"
  if wait_for "$END_SECONDS" program_ended; then
    ending="$(cat "$WORK/app.end")"
  else
    ending="hang"
    kill -KILL "$APP_PID" 2> /dev/null
    wait_for 5 program_ended
  fi
  wait "$RUN_PID" 2> /dev/null
  RUN_PID=""
  stop_sound_clients
  stop_private_services

  # Ending by itself means through the program's own handler of a lost
  # display, which says so (the window system's default exits silently).
  if [ "$ending" != "${ending#exit}" ] && ! grep -q "lost the connection to the display" "$WORK/app.log"; then
    ending="$ending without saying the display was lost"
  fi
  case "$ending" in
    *without*) unannounced=$((unannounced + 1)); echo "round $round: ENDED UNANNOUNCED ($ending)" >&2 ;;
    exit*)
      clean=$((clean + 1))
      # The deadline is part of the design; say when it, not the ending, ended the program.
      if grep -q "did not end in time" "$WORK/app.log"; then ending="$ending, cut short by its deadline"; fi
      echo "round $round: ended by itself ($ending)" ;;
    signal*) crashes=$((crashes + 1)); echo "round $round: CRASHED ($ending); its output:" >&2; tail -5 "$WORK/app.log" >&2 ;;
    hang) hangs=$((hangs + 1)); echo "round $round: HUNG (still running $END_SECONDS s after the display went)" >&2 ;;
  esac
  if [ "${CORVANE_DISPLAY_LOSS_COUNT_ONLY:-0}" != 1 ] && [ "$clean" -lt "$round" ]; then
    break
  fi
done
echo "display lost together with the sound server: $clean clean, $crashes crashed, $hangs hung, $unannounced ended unannounced"
[ "$clean" -eq "$ROUNDS" ] || fail "the program must end by itself every time its display goes"

# A program whose message loop is busy cannot answer a quit request; the second
# SIGTERM must end it all the same. The loop is held up by stopping the display
# server (SIGSTOP): every call that waits for the display then waits for ever.
start_private_display || fail "no private display"
start_private_jack "$SERVER_NAME" "$WORK/jack.log" || fail "no private JACK server"
start_program
find_main_window 30 || fail "no main window"
wait_for 15 bash -c "jack_lsp | grep -q '^Corvane:in_1$'" || fail "no JACK port named Corvane:in_1"
kill -STOP "$PRIVATE_XVFB_PID"
# Something for the loop to send to the display.
kill -TERM "$APP_PID"
if wait_for 3 program_ended; then
  echo "the first SIGTERM ended the program at once ($(cat "$WORK/app.end")); the second is not needed"
else
  kill -TERM "$APP_PID"
  wait_for 5 program_ended || { kill -KILL "$APP_PID"; kill -CONT "$PRIVATE_XVFB_PID"; fail "a second SIGTERM did not end the program"; }
  ending="$(cat "$WORK/app.end")"
  # 128 + 15, as a shell reports SIGTERM, but as an exit status: not its quit
  # deadline (status 1, 5 s after the first) and not death by the signal itself.
  [ "$ending" = "exit 143" ] || fail "the second SIGTERM: the program ended otherwise ($ending) than by the second signal's exit"
  echo "a second SIGTERM ended the program ($ending)"
fi
kill -CONT "$PRIVATE_XVFB_PID"
wait "$RUN_PID" 2> /dev/null
RUN_PID=""
stop_private_services

echo "1 passed, 0 failed"
