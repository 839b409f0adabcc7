# The LV2 plug-in in jalv on the test JACK server, for the end-to-end scripts
# (sourced, not run): the built bundle alone on LV2_PATH, jalv reading commands
# from a fifo this shell holds open, a tone (110.3 Hz: A2) played into its input by
# jack-play, and both stopped when the script ends.

source "$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/tools/window-helpers.sh"

WORK="$(mktemp -d)"
JALV_PID=""
PLAY_PID=""
CLIENT="corvane-jalv-$$"

stop() { # pid: SIGTERM, then SIGKILL if it is still there after 10 s
  [ -n "$1" ] || return 0
  kill "$1" 2>/dev/null || return 0
  for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$1" 2>/dev/null; then echo "process $1 ignored SIGTERM" >&2; kill -9 "$1" 2>/dev/null || true; fi
  wait "$1" 2>/dev/null || true
}
cleanup() {
  stop "$PLAY_PID"
  stop "$JALV_PID"
  rm -rf "$WORK"
}
trap cleanup EXIT

start_jalv() { # build dir, jalv options...: runs the plug-in as JACK client $CLIENT
  local build="$1"; shift
  mkdir -p "$WORK/lv2"
  cp -r "$build/lv2/corvane.lv2" "$WORK/lv2/"
  # jalv reads commands from its standard input and stops at its end: the fifo,
  # held open on descriptor 3, keeps it running and carries the commands.
  rm -f "$WORK/commands" "$WORK/jalv.log"
  mkfifo "$WORK/commands"
  exec 3<> "$WORK/commands"
  # stdbuf: jalv writes to a file here, which stdio would otherwise buffer until it ends.
  LV2_PATH="$WORK/lv2" stdbuf -o0 jalv "$@" -x -n "$CLIENT" urn:corvane:lv2:tuner <&3 > "$WORK/jalv.log" 2>&1 &
  JALV_PID=$!
  wait_for 20 bash -c "jack_lsp | grep -qx '$CLIENT:in'" || fail "jalv shows no input port $CLIENT:in ($(cat "$WORK/jalv.log"))"
}

stop_jalv() { # ends the jalv that start_jalv started, and its command fifo
  stop "$JALV_PID"
  JALV_PID=""
  exec 3>&-
}

TEST_WAV="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/tools/test-support/test-wav.py"

play_wav() { # file: plays it into the plug-in's input with jack-play
  jack-play "$1" > /dev/null 2>&1 &
  PLAY_PID=$!
  wait_for 10 bash -c "jack_lsp | grep -qx 'jack-play-$PLAY_PID:out_1'" || fail "jack-play did not start"
  jack_connect "jack-play-$PLAY_PID:out_1" "$CLIENT:in"
}

play_tone() { # hertz: plays 30 s of a tone (peak 9000 / 32768)
  python3 "$TEST_WAV" tone "$WORK/tone-$1.wav" "$1" 30 9000
  play_wav "$WORK/tone-$1.wav"
}

play_a2() { play_tone 110.3; }

play_chord() { # hertz...: plays 30 s of their sum (peak 4500 / 32768 each)
  python3 "$TEST_WAV" tone "$WORK/chord.wav" "$(IFS=,; echo "$*")" 30 $((4500 * $#))
  play_wav "$WORK/chord.wav"
}

stop_tone() { stop "$PLAY_PID"; PLAY_PID=""; }

latest() { # symbol: the last value jalv printed for it ("symbol = value")
  grep -o "^[> ]*$1 = [-0-9.]*" "$WORK/jalv.log" | tail -1 | awk '{print $NF}'
}
