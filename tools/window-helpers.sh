# Shell helpers for driving the tuner's window under X (sourced, not run):
# waiting with a deadline, finding the main window, screenshots, clicking tabs,
# and counting arrow pixels. Used by the end-to-end tests and the scripts that
# make the guide's screenshots.

fail() { echo "FAIL: $*" >&2; exit 1; }

wait_for() { # seconds, command...: polls the command until it succeeds or the time is up
  local deadline=$(( SECONDS + $1 )); shift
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

# The picture column of a frequency in the default shown range.
hz_column() { # hertz
  python3 -c 'import sys; hz, low, high, width = map(float, sys.argv[1:]); print(round((hz - low) * width / (high - low), 1))' \
    "$1" "$LAYOUT_range_low_hz" "$LAYOUT_range_high_hz" "$LAYOUT_picture_width"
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
  local deadline=$(( SECONDS + 15 ))
  while [ "$SECONDS" -lt "$deadline" ]; do
    xdotool mousemove --window "$WID" "$1" 13 click 1
    wait_for 2 window_width_is "$2" && return 0
  done
  return 1
}

closest_colour() { # screenshot, crop (WxH+X+Y), red, green, blue: the smallest colour difference inside the crop
  /usr/bin/convert "$1" -crop "$2" +repage txt:- | python3 -c '
import re, sys
want = [int(v) for v in sys.argv[1:4]]
best = 999
for line in sys.stdin:
    m = re.search(r"\((\d+),(\d+),(\d+)", line)
    if m and not line.startswith("#"):
        best = min(best, sum(abs(int(v) - w) for v, w in zip(m.groups(), want)))
print(best)' "$3" "$4" "$5"
}

# How many of the Tune tab's six strings show a live arrow: the arrows rise from
# the baseline (rows 130 to 190 of the picture, below the string marks) in green
# to red; a string counts when its column band holds enough such pixels.
count_arrows() { # screenshot of the Tune tab
  /usr/bin/convert "$1" -crop "${LAYOUT_picture_width}x60+0+157" +repage txt:- | python3 -c '
import re, sys
columns = {}
for line in sys.stdin:
    m = re.match(r"(\d+),(\d+): \((\d+),(\d+),(\d+)", line)
    if not m:
        continue
    x, y, r, g, b = (int(v) for v in m.groups())
    if b < 60 and (g > 90 or r > 90) and abs(r - g) > 40:  # the arrows: green through red, no blue
        columns[x] = columns.get(x, 0) + 1
# String marks of the default range over the picture width.
low, high, width = (float(v) for v in sys.argv[1:4])
marks = [(hz - low) * width / (high - low) for hz in (82, 110, 147, 196, 247, 330)]
print(sum(1 for m in marks if sum(columns.get(x, 0) for x in range(int(m) - 25, int(m) + 26)) >= 40))' "$LAYOUT_range_low_hz" "$LAYOUT_range_high_hz" "$LAYOUT_picture_width"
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
  jack-play "$2" > /dev/null 2>&1 &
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
