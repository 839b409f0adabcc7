#!/usr/bin/env bash
# The tuner at work without a sound card or a guitar: a private JACK dummy
# server, the tuner on it, and a recorded guitar (app/assets/demo) played into
# its input over and over. Ctrl-C, or closing the window, stops everything this
# script started. The demo keeps its own settings; yours are not touched.
#
#   tools/demo.sh path/to/corvane        (./corvane.sh demo builds and calls this)
set -euo pipefail

APP="${1:?usage: demo.sh path/to/corvane}"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
RECORDING="${CORVANE_DEMO_RECORDING:-$ROOT/app/assets/demo/guitar-demo.wav}"
SERVER="corvane-demo" # one fixed private name: JACK's table of server names stays clean

if [ -z "${DISPLAY:-}" ]; then
  echo "The demo needs a graphical display (DISPLAY is not set). Without one, try: xvfb-run $0 $APP" >&2
  exit 1
fi
for tool in jackd jack_wait jack_lsp jack_connect jack-play; do
  command -v "$tool" > /dev/null || { echo "The demo needs $tool (Debian packages jackd2 and jack-tools)." >&2; exit 1; }
done

source "$ROOT/tools/private-services.sh"
STATE="$(mktemp -d)"
APP_PID="" LOOP_PID=""

stop_all() {
  trap - EXIT INT TERM
  [ -n "$LOOP_PID" ] && kill "$LOOP_PID" 2>/dev/null || true # stops its player too
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
  [ -n "$APP_PID" ] && wait "$APP_PID" 2>/dev/null || true
  [ -n "$LOOP_PID" ] && wait "$LOOP_PID" 2>/dev/null || true
  stop_private_services
  rm -rf "$STATE"
}
trap stop_all EXIT
trap 'exit 130' INT TERM

# The tuner's own settings for the demo, pointing it at the demo's server.
export XDG_CONFIG_HOME="$STATE/config"
mkdir -p "$XDG_CONFIG_HOME/corvane"
cat > "$XDG_CONFIG_HOME/corvane/audioState.Xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>

<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
             audioDeviceRate="48000.0"/>
XML

if ! start_private_jack "$SERVER" "$STATE/jackd.log"; then
  cat "$STATE/jackd.log" >&2
  exit 1
fi

"$APP" &
APP_PID=$!

wait_for_port() { # port name, seconds
  local deadline=$(( SECONDS + $2 ))
  until jack_lsp 2>/dev/null | grep -qx "$1"; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    kill -0 "$APP_PID" 2>/dev/null || return 1
    sleep 0.1
  done
}
wait_for_port "Corvane:in_1" 30 || { echo "The tuner did not open its JACK input." >&2; exit 1; }

(
  player=""
  trap '[ -n "$player" ] && kill "$player" 2>/dev/null; exit 0' TERM
  while true; do
    jack-play "$RECORDING" > /dev/null 2>&1 &
    player=$!
    if wait_for_port "jack-play-$player:out_1" 10; then
      jack_connect "jack-play-$player:out_1" "Corvane:in_1" || true
    fi
    wait "$player" || true
  done
) &
LOOP_PID=$!

echo "Corvane demo running: a recorded guitar plays into the tuner. Close the window or press Ctrl-C to stop."
wait "$APP_PID" || true
APP_PID=""
