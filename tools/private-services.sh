# What the scripts need to run the tuner without a desktop or a sound card
# (sourced, not run): an Xvfb on a display number nobody else uses, and a JACK
# dummy server under the caller's name. Each start records the PID it started,
# and the stops end only those processes.
#
#   start_private_display [SCREEN]   exports DISPLAY (SCREEN as Xvfb's -screen, default 1280x800x24)
#   start_private_jack NAME LOG      exports JACK_DEFAULT_SERVER=NAME, the server's output in LOG
#   stop_private_services            stops what the two started, the server first

PRIVATE_XVFB_PID=""
PRIVATE_JACK_PID=""

start_private_display() {
  local screen="${1:-1280x800x24}" number_file
  number_file="$(mktemp)"
  # Xvfb takes the first free display number itself and writes it on
  # -displayfd: scripts running side by side never race for one number.
  # -noreset: by default the server resets whenever its last client leaves,
  # and a program connecting during the reset is turned away ("cannot open
  # display"); between two test programs that happens about once in 60 starts.
  Xvfb -displayfd 3 -noreset -screen 0 "$screen" -nolisten tcp 3> "$number_file" > /dev/null 2>&1 &
  PRIVATE_XVFB_PID=$!
  local deadline=$(( SECONDS + 10 ))
  until [ -n "$(tr -d '[:space:]' < "$number_file")" ]; do
    if ! kill -0 "$PRIVATE_XVFB_PID" 2> /dev/null || [ "$SECONDS" -ge "$deadline" ]; then
      rm -f "$number_file"
      echo "Could not start Xvfb" >&2
      return 1
    fi
    sleep 0.05
  done
  export DISPLAY=":$(tr -d '[:space:]' < "$number_file")"
  rm -f "$number_file"
  until xdpyinfo > /dev/null 2>&1; do
    if [ "$SECONDS" -ge "$deadline" ]; then echo "Xvfb on $DISPLAY takes no connections" >&2; return 1; fi
    sleep 0.05
  done
}

start_private_jack() { # name, log file
  export JACK_DEFAULT_SERVER="$1"
  JACK_NO_AUDIO_RESERVATION=1 jackd -n "$1" --no-realtime -d dummy -r 48000 -p 512 > "$2" 2>&1 &
  PRIVATE_JACK_PID=$!
  if ! jack_wait -w -t 10 > /dev/null; then
    echo "Could not start the JACK dummy server $1 (see $2)" >&2
    return 1
  fi
}

# SIGTERM, then SIGKILL for a process still there after a few seconds (a JACK
# server that hangs on its way out; SIGTERM lets it free its entry in JACK's
# table of server names).
stop_private_process() { # pid
  [ -n "$1" ] || return 0
  kill "$1" 2> /dev/null || true
  local deadline=$(( SECONDS + 5 ))
  while kill -0 "$1" 2> /dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.1; done
  kill -KILL "$1" 2> /dev/null || true
  wait "$1" 2> /dev/null || true
}

stop_private_services() {
  stop_private_process "$PRIVATE_JACK_PID"
  PRIVATE_JACK_PID=""
  stop_private_process "$PRIVATE_XVFB_PID"
  PRIVATE_XVFB_PID=""
}
