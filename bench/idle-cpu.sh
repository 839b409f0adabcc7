#!/usr/bin/env bash
# CPU time the running tuner uses per thread: default settings, the Tune tab, a
# tone played into its input on a private JACK dummy server, under Xvfb.
#
#   flock /tmp/corvane-jack.lock bash bench/idle-cpu.sh build/bin/corvane [SECONDS [UNIT]]
#
# UNIT (Hz, cents or strobe) starts the Tune tab in that view (the settings a
# first start writes, with that choice); without it the program starts afresh.
#
# Counts the CPU time each thread consumed (utime + stime from
# /proc/<pid>/task/*/stat) over SECONDS (default 40) after a 5 s settling time,
# so a machine busy with other work does not change the figure (only the share
# of one core that time amounts to is printed, not a wall-clock load).
# Uses the same fixed JACK server name as the test suite: run it under the
# suite's lock.
set -euo pipefail

APP="$(realpath "$1")"
SECONDS_TO_MEASURE="${2:-40}"
UNIT="${3:-}"
source "$(dirname "${BASH_SOURCE[0]}")/program-with-tone.sh"
if [ -n "$UNIT" ]; then
  mkdir -p "$HOME/.config/corvane"
  sed "s/offTuneUnit=\"Hz\"/offTuneUnit=\"$UNIT\"/" "$ROOT/tests/fixtures/config_first_start.Xml" \
    > "$HOME/.config/corvane/config_9.6.2.Xml"
  grep -q "offTuneUnit=\"$UNIT\"" "$HOME/.config/corvane/config_9.6.2.Xml" || { echo "no such view: $UNIT" >&2; exit 2; }
fi

start_program_with_tone "$SECONDS_TO_MEASURE" "$APP"
APP_PID=$PROGRAM_PID
sleep 5

snapshot() { # tid name ticks, one line per thread
  for stat in /proc/"$APP_PID"/task/*/stat; do
    python3 -c '
import sys
text = open(sys.argv[1]).read()
name = text[text.index("(") + 1:text.rindex(")")]
fields = text[text.rindex(")") + 2:].split()
tid = sys.argv[1].split("/")[4]
if tid == sys.argv[1].split("/")[2]:
    name = "message thread (main)"
print(tid, name.replace(" ", "_"), int(fields[11]) + int(fields[12]))' "$stat" 2> /dev/null || true
  done
}
snapshot > "$WORK/before"
sleep "$SECONDS_TO_MEASURE"
snapshot > "$WORK/after"

python3 - "$WORK/before" "$WORK/after" "$SECONDS_TO_MEASURE" "$(getconf CLK_TCK)" <<'PY'
import sys
def read(path):
    d = {}
    for line in open(path):
        tid, name, ticks = line.split()
        d[tid] = (name, int(ticks))
    return d
before, after = read(sys.argv[1]), read(sys.argv[2])
seconds, hz = float(sys.argv[3]), float(sys.argv[4])
total = 0
for tid, (name, ticks) in sorted(after.items(), key=lambda kv: -(kv[1][1] - before.get(kv[0], ("", 0))[1])):
    used = (ticks - before.get(tid, (name, 0))[1]) / hz
    total += used
    if used > 0:
        print(f"{name:32s} {used:7.2f} s CPU  {100 * used / seconds:5.2f} % of one core")
print(f"{'whole program':32s} {total:7.2f} s CPU  {100 * total / seconds:5.2f} % of one core over {seconds:.0f} s")
PY
