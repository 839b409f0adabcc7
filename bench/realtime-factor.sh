#!/usr/bin/env bash
# Real-time factor of the offline analyser (audio seconds per CPU second) on
# 60-second recordings at 44.1 and 96 kHz. Usage: bench/realtime-factor.sh BUILD_DIR
set -euo pipefail
BUILD_DIR="${1:-build}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

for rate in 44100 96000; do
  python3 - "$WORK/tone-$rate.wav" "$rate" <<'PY'
import math, struct, sys, wave
path, rate = sys.argv[1], int(sys.argv[2])
with wave.open(path, "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(rate)
    frames = bytearray()
    for i in range(60 * rate):
        t = i / rate
        # A low E, re-plucked every two seconds, with a little 50 Hz hum.
        v = 0.4 * math.exp(-1.5 * (t % 2.0)) * math.sin(2 * math.pi * 82.6 * t) + 0.05 * math.sin(2 * math.pi * 50 * t)
        frames += struct.pack("<h", int(v * 32767))
    w.writeframes(bytes(frames))
PY
  start=$(python3 -c 'import resource; r = resource.getrusage(resource.RUSAGE_CHILDREN); print(r.ru_utime + r.ru_stime)')
  cpu=$( { /usr/bin/env bash -c "TIMEFORMAT='%U %S'; time '$BUILD_DIR/bin/corvane-analyze' --hum 50 '$WORK/tone-$rate.wav' > /dev/null" ; } 2>&1 | awk '{ print $1 + $2 }')
  python3 -c "import sys; cpu = float('$cpu'); print(f'corvane-analyze, 60 s at $rate Hz: {cpu:.3f} CPU s, {60 / max(cpu, 1e-6):.0f}x real time')"
done
