#!/usr/bin/env bash
# End to end in a real host: jalv runs the built plug-in on the test JACK server
# (./corvane.sh test provides it), jack-play feeds a 110.3 Hz tone into its input,
# and the control outputs jalv prints show A2 sounding at 110.3 Hz, +4.7 cents,
# while the tone passes through to the plug-in's output. (Debian's jalv 1.6.6
# prints output changes, -p, only while it drives a plug-in window; without one
# its "monitors" command prints every control output, which is what is read here.)
# Then jalv starts again with the reference pitch set on its command line
# (-c a4=442), where A2 is 110.5 Hz: the same tone reads -3.1 cents.
set -euo pipefail

BUILD_DIR="$1"
if [ -z "${JACK_DEFAULT_SERVER:-}" ]; then
  echo "needs JACK_DEFAULT_SERVER (./corvane.sh test sets it)" >&2
  exit 1
fi
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$ROOT/tests/e2e/jalv-host.sh"
start_jalv "$BUILD_DIR" -p
jack_lsp | grep -qx "$CLIENT:out" || fail "jalv shows no output port $CLIENT:out"
play_a2

# jalv prints "symbol = value" for each control output.
A2_CENTS=4.7
a2_reads_the_tone() {
  echo monitors >&3
  sleep 0.2
  python3 -c "import sys; s, hz, c, want = (float(v or 'nan') for v in sys.argv[1:]); sys.exit(0 if s == 1 and abs(hz - 110.3) < 0.06 and abs(c - want) < 0.1 else 1)" \
    "$(latest a2_sounding)" "$(latest a2_hz)" "$(latest a2_cents)" "$A2_CENTS"
}
if ! wait_for 20 a2_reads_the_tone; then
  tail -40 "$WORK/jalv.log" >&2
  fail "jalv did not print A2 at 110.3 Hz, +4.7 cents: a2_sounding=$(latest a2_sounding) a2_hz=$(latest a2_hz) a2_cents=$(latest a2_cents)"
fi
echo "jalv printed a2_sounding = $(latest a2_sounding), a2_hz = $(latest a2_hz), a2_cents = $(latest a2_cents)"
for s in e2 d3 g3 b3 e4; do
  v="$(latest ${s}_sounding)"
  [ -z "$v" ] || [ "$v" = "0.000000" ] || fail "$s sounds ($v) while only A2 is played"
done

# The input passes through: the plug-in's output carries the tone.
jack-record -n 1 -p "$CLIENT:out" -t 2 "$WORK/out.wav" > /dev/null 2>&1 || fail "jack-record failed"
read -r _ _ _ peak _ <<< "$(python3 "$ROOT/tools/test-support/test-wav.py" facts "$WORK/out.wav")"
echo "output peak $peak (the tone's is 0.275)"
python3 -c "import sys; sys.exit(0 if abs($peak - 9000 / 32768) < 0.02 else 1)" || fail "the plug-in's output does not carry the tone"

# The reference pitch from jalv's command line.
stop_jalv
start_jalv "$BUILD_DIR" -p -c a4=442
jack_connect "jack-play-$PLAY_PID:out_1" "$CLIENT:in"
A2_CENTS=-3.1
if ! wait_for 20 a2_reads_the_tone; then
  tail -40 "$WORK/jalv.log" >&2
  fail "with -c a4=442 jalv did not print A2 at 110.3 Hz, -3.1 cents: a2_sounding=$(latest a2_sounding) a2_hz=$(latest a2_hz) a2_cents=$(latest a2_cents)"
fi
echo "with a4=442: a2_hz = $(latest a2_hz), a2_cents = $(latest a2_cents)"
echo "1 passed, 0 failed"
