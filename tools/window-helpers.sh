# Shell helpers for driving the tuner's window under X (sourced, not run):
# waiting with a deadline, the window's numbers, finding the main window,
# screenshots, opening tabs, pressing keys, and one end-to-end run of the
# program. What a picture of the tuner shows is read by picture-helpers.sh,
# sourced here too. Used by the end-to-end tests and the scripts that make the
# guide's screenshots.

fail() {
  echo "FAIL: $*" >&2
  # A program that stopped on a sanitizer's report explains the failure.
  if [ -n "${WORK:-}" ] && [ -f "$WORK/app.log" ] && grep -q "Sanitizer" "$WORK/app.log"; then
    cat "$WORK/app.log" >&2
  fi
  exit 1
}

# Under a sanitizer the program runs several times slower: the suite's
# runner sets CORVANE_WAIT_SCALE, and every deadline grows by it.
WAIT_SCALE="${CORVANE_WAIT_SCALE:-1}"

wait_for() { # seconds, command...: polls the command until it succeeds or the time is up
  local deadline=$(( SECONDS + $1 * WAIT_SCALE )); shift
  while :; do
    if "$@" > /dev/null 2>&1; then return 0; fi
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# The window's numbers as the program states them (corvane --print-layout):
# LAYOUT_title, LAYOUT_picture_width, LAYOUT_range_low_hz, LAYOUT_range_high_hz,
# ... and per tab LAYOUT_tab_<name>_width and _height (LAYOUT_tab_sound_width).
load_layout() { # program
  local name value lines
  lines="$(env -u DISPLAY "$1" --print-layout)" || fail "$1 --print-layout failed"
  while IFS='=' read -r name value; do
    [[ "$name" =~ ^[a-z_]+$ ]] || continue
    printf -v "LAYOUT_$name" '%s' "$value"
    if [[ "$name" == tab_* && "$value" =~ ^([0-9]+)x([0-9]+)$ ]]; then
      printf -v "LAYOUT_${name}_width" '%s' "${BASH_REMATCH[1]}"
      printf -v "LAYOUT_${name}_height" '%s' "${BASH_REMATCH[2]}"
    fi
  done <<< "$lines"
}

# Sets WID to the main window (load_layout first). xdotool's search walks every window and gives up
# with BadWindow when one vanishes under it (the splash screen closing), so a
# failed search is retried until the deadline.
find_main_window() { # seconds
  [ -n "${LAYOUT_title:-}" ] || fail "find_main_window: load_layout was not called"
  local deadline=$(( SECONDS + $1 ))
  WID=""
  while [ -z "$WID" ] && [ "$SECONDS" -lt "$deadline" ]; do
    WID="$(xdotool search --onlyvisible --name "^$LAYOUT_title\$" 2>/dev/null | head -1 || true)"
    [ -n "$WID" ] || sleep 0.1
  done
  [ -n "$WID" ]
}

# A picture of the window: the root window cropped to the window's place (no
# window manager under Xvfb, so the window is exactly its content).
snapshot() { # file
  eval "$(xdotool getwindowgeometry --shell "$WID")"
  timeout 20 import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$1"
}

window_size() { # WIDTHxHEIGHT
  eval "$(xdotool getwindowgeometry --shell "$WID")"
  echo "${WIDTH}x${HEIGHT}"
}

window_width_is() { [ "$(window_size | cut -d x -f 1)" = "$1" ]; }

# Tabs: the tab bar's buttons at the window's top edge. The window takes each
# tab's own size, so a click is done once the width has changed to the tab's.
# A click that lands before the window takes input (just after it appears) is
# repeated until the deadline.
click_tab() { # x of the tab's button, expected window width
  local deadline=$(( SECONDS + 15 * WAIT_SCALE ))
  while [ "$SECONDS" -lt "$deadline" ]; do
    xdotool mousemove --window "$WID" "$1" 13 click 1
    wait_for 2 window_width_is "$2" && return 0
  done
  return 1
}

# A point inside each tab's button, left to right, while the window has the Tune
# tab's width (the buttons' widths follow their names in the tab font). The Tune
# button, leftmost, is at the same place in every tab's width.
declare -A TAB_BUTTON_X=([tune]=23 [sound]=100 [display]=205 [audio]=305 [help]=380 [tuning]=430)

open_tab() { # tune, sound, display, audio, help or tuning
  local width="LAYOUT_tab_$1_width"
  [ -n "${TAB_BUTTON_X[$1]:-}" ] && [ -n "${!width:-}" ] || fail "open_tab: no tab named $1 (load_layout first)"
  click_tab "${TAB_BUTTON_X[$1]}" "${!width}"
}

# One end-to-end run of the program on the test display and the test JACK
# server: a private work folder and home (WORK, HOME), and the PIDs of what the
# run starts (APP_PID, PLAY_PID, RECORD_PID), which the exit trap stops, by PID
# only, before the folder is removed.
start_private_run() {
  if [ -z "${DISPLAY:-}" ] || [ -z "${JACK_DEFAULT_SERVER:-}" ]; then
    fail "needs DISPLAY and JACK_DEFAULT_SERVER (./corvane.sh test sets both)"
  fi
  WORK="$(mktemp -d)"
  export HOME="$WORK/home"
  unset XDG_CONFIG_HOME # the settings under the private home
  mkdir -p "$HOME"
  APP_PID="" PLAY_PID="" RECORD_PID=""
  trap end_private_run EXIT
}

end_private_run() {
  local pid
  for pid in $RECORD_PID $PLAY_PID $APP_PID; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$WORK"
}

# Starts the program (its output in $WORK/app.log), waits for its window and its
# JACK input, and plays a WAV into Corvane:in_1 with jack-play.
start_program_playing() { # program, WAV file
  load_layout "$1"
  "$1" > "$WORK/app.log" 2>&1 &
  APP_PID=$!
  find_main_window 30 || fail "no main window: $(cat "$WORK/app.log")"
  wait_for 10 bash -c "jack_lsp | grep -q '^Corvane:in_1$'" || fail "no JACK input port named Corvane:in_1"
  play_into_input "$2"
}

# A sanitizer build writes its reports to the program's output: one that came
# after a script's checks changed nothing they saw, so the log is read last.
fail_on_sanitizer_report() {
  if grep -q "Sanitizer" "$WORK/app.log"; then
    cat "$WORK/app.log" >&2
    fail "the program reported a sanitizer error"
  fi
}

# Ends the program start_program_playing started, then reads its log.
stop_program_and_check_log() {
  kill -TERM "$APP_PID"
  wait "$APP_PID" || true
  APP_PID=""
  fail_on_sanitizer_report
}

# Plays a WAV into Corvane:in_1 with jack-play, in place of what PLAY_PID plays.
play_into_input() { # WAV file
  if [ -n "${PLAY_PID:-}" ]; then
    kill "$PLAY_PID" 2> /dev/null || true
    wait "$PLAY_PID" 2> /dev/null || true
  fi
  jack-play "$1" > /dev/null 2>&1 &
  PLAY_PID=$!
  wait_for 10 bash -c "jack_lsp | grep -q '^jack-play-$PLAY_PID:out_1$'" || fail "jack-play did not start"
  jack_connect "jack-play-$PLAY_PID:out_1" Corvane:in_1
}

# Presses Return in a window. xdotool presses through XTEST when the window has
# the focus; a press whose release never arrives (xdotool stopped in between)
# leaves the key down on the display, and its auto-repeat then answers every
# later box at once (seen on a test display kept for a whole run). The release
# is therefore sent again on its own.
press_return_in() { # window
  xdotool key --window "$1" Return 2> /dev/null || true
  xdotool keyup Return 2> /dev/null || true
}

source "$(dirname "${BASH_SOURCE[0]}")/picture-helpers.sh"
