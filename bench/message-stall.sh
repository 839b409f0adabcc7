#!/usr/bin/env bash
# The message thread's longest stall over SECONDS of analysis (default 60) with
# every tab visited and Auto Calibrate run twice: the real main window, a tone
# played into its input on a private JACK dummy server, under Xvfb. On the
# Sound Control tab the probe drags the level sliders and the recording gain,
# on the Display Control tab it flips the picture's switches; it ends with a
# table per tab (the longest stall and how many exceed 5 ms, away from
# start-up and tab changes).
#
#   flock /work/jack-suite.lock bash bench/message-stall.sh build/bin/corvane-stall-probe [SECONDS [TAB]]
#   CORVANE_BENCH_JACK_NAME=NAME bash bench/message-stall.sh ...   (a server of its own name, no lock)
#
# TAB keeps one tab shown (0: the Tune tab) instead of visiting them all.
#
# Without CORVANE_BENCH_JACK_NAME it uses the same fixed JACK server name as
# the test suite: run it under the suite's lock then.
set -euo pipefail

PROBE="$(realpath "$1")"
SECONDS_TO_MEASURE="${2:-60}"
source "$(dirname "${BASH_SOURCE[0]}")/program-with-tone.sh"

start_program_with_tone "$SECONDS_TO_MEASURE" "$PROBE" "$SECONDS_TO_MEASURE" ${3:+"$3"}

status=0
wait "$PROGRAM_PID" || status=$?
cat "$WORK/program.log"
exit "$status"
