#!/usr/bin/env bash
# Speed of the offline analyser against aubio's yinfft pitch tracker (Debian's
# aubio-tools), both on the same 300-second recording per device rate: each
# program runs three times, interleaved, and the least CPU time (user + system)
# counts. Prints the CPU seconds, the real-time factors and the ratio
# (aubio's CPU time / the analyser's: above 1 the analyser is the faster).
#
# Usage: bench/realtime-factor.sh [BUILD_DIR] [RATE ...]
#   (default rates: 8000 16000 44100 48000 88200 96000)
# CORVANE_BENCH_SECONDS shortens the recordings for a quick look.
set -euo pipefail
BUILD_DIR="${1:-build}"
shift || true
RATES=("$@")
[ ${#RATES[@]} -gt 0 ] || RATES=(8000 16000 44100 48000 88200 96000)
SECONDS_LONG="${CORVANE_BENCH_SECONDS:-300}"
RUNS=3
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

ANALYSER="$BUILD_DIR/bin/corvane-analyze"
if ! command -v aubiopitch > /dev/null; then
  echo "aubiopitch not found (Debian package aubio-tools; tools/install-deps.sh installs it)" >&2
  exit 1
fi

write_recording() { # FILE RATE SECONDS
  python3 - "$@" <<'PY'
import array, math, random, sys, wave
path, rate, seconds = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
# The six strings of a guitar, each plucked for two seconds (a decaying tone
# whose upper partials fall off as 1/n and die faster), with 50 Hz hum and a
# little noise: twelve seconds computed once and repeated.
strings = [82.6, 110.2, 146.7, 196.1, 247.0, 329.4]
rng = random.Random(1)
cycle = array.array("h")
for hz in strings:
    partials = [(n, 0.35 / n) for n in range(1, 13) if n * hz < 0.45 * rate]
    for i in range(2 * rate):
        t = i / rate
        v = sum(a * math.exp(-(1.2 + 0.4 * n) * t) * math.sin(2 * math.pi * n * hz * t) for n, a in partials)
        v += 0.03 * math.sin(2 * math.pi * 50 * t) + rng.gauss(0, 0.002)
        cycle.append(max(-32767, min(32767, int(v * 32767))))
whole, rest = divmod(seconds * rate, len(cycle))
with wave.open(path, "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(rate)
    for _ in range(whole):
        w.writeframes(cycle.tobytes())
    w.writeframes(cycle[:rest].tobytes())
PY
}

cpu_seconds() { # COMMAND...: user + system CPU seconds of one run
  local TIMEFORMAT='%U %S'
  { time "$@" > /dev/null 2>&1; } 2>&1 | awk '{ printf "%.3f\n", $1 + $2 }'
}

least() { printf '%s\n' "$@" | sort -g | head -n 1; }

printf '%-7s %12s %12s %10s %10s %8s\n' rate "corvane CPU" "aubio CPU" "corvane x" "aubio x" ratio
for rate in "${RATES[@]}"; do
  file="$WORK/guitar-$rate.wav"
  write_recording "$file" "$rate" "$SECONDS_LONG"
  ours=() theirs=()
  for _ in $(seq "$RUNS"); do
    ours+=("$(cpu_seconds "$ANALYSER" --hum 50 "$file")")
    theirs+=("$(cpu_seconds aubiopitch -p yinfft -i "$file")")
  done
  a="$(least "${ours[@]}")"
  b="$(least "${theirs[@]}")"
  python3 -c "
a, b, s = max($a, 1e-3), max($b, 1e-3), $SECONDS_LONG
print(f'{$rate:<7} {a:12.3f} {b:12.3f} {s / a:9.0f}x {s / b:9.0f}x {b / a:7.2f}x')"
  rm -f "$file"
done
