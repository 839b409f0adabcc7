#!/usr/bin/env bash
# The real program started on settings folders as users and stray or hostile
# files leave them (one case per row of the table below): each time the window
# must be up within seconds, memory stay bounded, the files that are not the
# program's own stay exactly as they were, and the settings file and the
# warnings come out as the case says.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
APP="$1"
source "$ROOT/tools/window-helpers.sh"
load_layout "$APP"
if [ -z "${DISPLAY:-}" ] || [ -z "${JACK_DEFAULT_SERVER:-}" ]; then
  fail "needs DISPLAY and JACK_DEFAULT_SERVER (./corvane.sh test sets both)"
fi

WINDOW_SECONDS=30          # the window is up within this (as in the other end-to-end tests: a loaded machine, a sanitizer build)
MAX_PEAK_MEMORY_KB=600000  # peak resident memory; a normal start takes a fraction of it

WORK="$(mktemp -d)"
APP_PID=""
cleanup() {
  [ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null || true
  wait 2>/dev/null || true
  chmod -R u+w "$WORK" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

settings_file() { # sections...: a settings file holding them
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<CORVANECONFIG>\n'
  printf '  %s\n' "$@"
  printf '</CORVANECONFIG>\n'
}
nested() { # depth: elements nested that deep
  python3 -c "import sys; n = int(sys.argv[1]); sys.stdout.write('<a>' * n + '</a>' * n)" "$1"
}
attribute() { # file section key: the attribute's value in a settings file
  python3 - "$@" <<'PY'
import sys, xml.etree.ElementTree as et
section = et.parse(sys.argv[1]).getroot().find(sys.argv[2])
print(section.get(sys.argv[3]) if section is not None else "")
PY
}
make_socket() { # path: a Unix socket file there (it stays when its maker ends)
  python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$1"
}
# What a path is, without following it: type and, for files, content.
fingerprint() {
  if [ -L "$1" ]; then echo "link $(readlink "$1")"
  elif [ -p "$1" ]; then echo "fifo"
  elif [ -S "$1" ]; then echo "socket"
  elif [ -d "$1" ]; then echo "folder"
  elif [ -f "$1" ]; then echo "file $(stat -c %a "$1") $(sha256sum < "$1")"
  else echo "absent"; fi
}

# ---------------------------------------------------------------------------
# The cases. setup_<case> fills $CONF (the settings folder, not yet created)
# and sets UNTOUCHED (paths that must stay as they are); check_<case> looks at
# the outcome while the program runs. ALERT names the warning expected, if any.

setup_backups() {
  mkdir -p "$CONF/backup"
  settings_file '<DISPLAYCONTROL noCalcsInAverage="7"/>' > "$CONF/config_9.6.2.Xml"
  settings_file '<DISPLAYCONTROL noCalcsInAverage="11"/>' > "$CONF/zz-my-backup.Xml"
  settings_file '<DISPLAYCONTROL noCalcsInAverage="11"/>' > "$CONF/backup/x.Xml"
  settings_file '<DISPLAYCONTROL noCalcsInAverage="11"/>' > "$CONF/config_10.0.0.Xml"
  settings_file '<DISPLAYCONTROL showFFT="1" noCalcsInAverage="9"/>' > "$CONF/config_9.5.1.Xml"
  UNTOUCHED=("$CONF/zz-my-backup.Xml" "$CONF/backup/x.Xml" "$CONF/config_10.0.0.Xml")
}
check_backups() {
  [ "$(attribute "$CONF/config_9.6.2.Xml" DISPLAYCONTROL noCalcsInAverage)" = 7 ] || fail "the current file's 7 did not win"
  [ "$(attribute "$CONF/config_9.6.2.Xml" DISPLAYCONTROL showFFT)" = 1 ] || fail "the earlier version's value was not taken over"
  [ ! -e "$CONF/config_9.5.1.Xml" ] || fail "the earlier version's file was not removed after the take-over"
}

setup_nested() {
  mkdir -p "$CONF"
  { settings_file "$(nested 30000)"; } > "$CONF/config_9.6.2.Xml"
  cp "$CONF/config_9.6.2.Xml" "$WORK/nested.copy"
  nested 30000 > "$CONF/deep.Xml"
  UNTOUCHED=("$CONF/deep.Xml")
  ALERT="Settings file damaged"
}
check_nested() {
  cmp -s "$CONF/config_9.6.2.Xml.damaged" "$WORK/nested.copy" || fail "the damaged file was not kept as it was"
  [ "$(attribute "$CONF/config_9.6.2.Xml" DISPLAYCONTROL noCalcsInAverage)" = 5 ] || fail "no new settings file"
}

# Links to things that are not regular files: a FIFO and a socket in the case's
# own folder stand in for devices, so a guard that failed replaces only them,
# never a real device.
setup_devices() {
  mkdir -p "$CONF" "$HOME/stand-ins"
  mkfifo "$HOME/stand-ins/fifo"
  make_socket "$HOME/stand-ins/socket"
  ln -s "$HOME/stand-ins/fifo" "$CONF/config_9.5.0.Xml"
  ln -s "$HOME/stand-ins/socket" "$CONF/zero.Xml"
  ln -s "$HOME/stand-ins/fifo" "$CONF/audioState.Xml"
  mkfifo "$CONF/config_9.4.0.Xml" "$CONF/stray.Xml"
  UNTOUCHED=("$CONF/config_9.5.0.Xml" "$CONF/zero.Xml" "$CONF/audioState.Xml" "$CONF/config_9.4.0.Xml" "$CONF/stray.Xml"
             "$HOME/stand-ins/fifo" "$HOME/stand-ins/socket")
}
check_devices() {
  [ -f "$CONF/config_9.6.2.Xml" ] || fail "no settings file written"
}

setup_fifo_state() {
  mkdir -p "$CONF"
  mkfifo "$CONF/audioState.Xml"
  UNTOUCHED=("$CONF/audioState.Xml")
}
check_fifo_state() { :; }

setup_values() {
  mkdir -p "$CONF"
  settings_file '<SOUNDCONTROL outputGain="nan" stringGain="nan" inputGain="nan" muteInput="0" recordingGain="1e309" autoGain="0"/>' \
    '<DISPLAYCONTROL noCalcsInAverage="2147483647" fftOrder="26" noOfFullAudioRecordBuffersInCalcs="2147483647" E2threshold="-inf"/>' \
    > "$CONF/config_9.6.2.Xml"
  UNTOUCHED=()
}
check_values() {
  local f="$CONF/config_9.6.2.Xml" key section attr want
  for key in SOUNDCONTROL:outputGain:1.0 SOUNDCONTROL:stringGain:1.0 SOUNDCONTROL:inputGain:0.0 SOUNDCONTROL:recordingGain:0.0 \
             DISPLAYCONTROL:noCalcsInAverage:5 DISPLAYCONTROL:fftOrder:8 DISPLAYCONTROL:E2threshold:0.0; do
    IFS=: read -r section attr want <<< "$key"
    wait_for 10 attribute_is "$f" "$section" "$attr" "$want" \
      || fail "$attr is $(attribute "$f" "$section" "$attr"), not its default $want"
  done
  # The adaptive window takes the listed length nearest to the default (3 frames).
  local frames
  frames="$(attribute "$f" DISPLAYCONTROL noOfFullAudioRecordBuffersInCalcs)"
  [ "$frames" -ge 1 ] && [ "$frames" -le 3 ] || fail "the adaptive window is $frames frames"
}

setup_truncated() {
  mkdir -p "$CONF"
  settings_file '<SOUNDCONTROL outputGain="0.3" muteInput="0" inputGain="0.7"/>' '<DISPLAYCONTROL showFFT="1" noCalcsInAverage="9"/>' \
    | head -c 150 > "$CONF/config_9.6.2.Xml"
  cp "$CONF/config_9.6.2.Xml" "$WORK/truncated.copy"
  echo "an earlier damaged copy" > "$CONF/config_9.6.2.Xml.damaged"
  UNTOUCHED=("$CONF/config_9.6.2.Xml.damaged")
  ALERT="Settings file damaged"
}
check_truncated() {
  cmp -s "$CONF/config_9.6.2.Xml.damaged.2" "$WORK/truncated.copy" || fail "the damaged file was not kept beside the earlier copy"
  [ "$(attribute "$CONF/config_9.6.2.Xml" SOUNDCONTROL outputGain)" = 0.3 ] || fail "the intact Sound values were lost"
  [ "$(attribute "$CONF/config_9.6.2.Xml" SOUNDCONTROL inputGain)" = 0.7 ] || fail "the intact Sound values were lost"
}

setup_read_only() {
  mkdir -p "$CONF"
  settings_file '<DISPLAYCONTROL showFFT="1"/>' > "$CONF/config_9.6.2.Xml"
  chmod 0444 "$CONF/config_9.6.2.Xml"
  UNTOUCHED=("$CONF/config_9.6.2.Xml")
  ALERT="Settings cannot be saved"
}
check_read_only() { :; }

setup_folder_is_file() {
  mkdir -p "$(dirname "$CONF")"
  echo "not a folder" > "$CONF"
  UNTOUCHED=("$CONF")
  ALERT="Settings cannot be saved"
}
check_folder_is_file() { :; }

CASES=(backups nested devices fifo_state values truncated read_only folder_is_file)

# ---------------------------------------------------------------------------

alert_window() { { xdotool search --name "^$1\$" 2> /dev/null || true; } | head -1; }
# Conditions for wait_for, which runs them again on each poll (a condition
# written as test "$(...)" would be worked out once, before the first poll).
alert_shown() { [ -n "$(alert_window "$1")" ]; }
alert_gone() { [ -z "$(alert_window "$1")" ]; }
attribute_is() { [ "$(attribute "$1" "$2" "$3")" = "$4" ]; } # file section key value

# What a failed case leaves to look at: the program's output, whether it still
# runs, and the windows on the display.
case_failed() { # case, message
  echo "--- $1: program output" >&2
  cat "$WORK/$1.log" >&2
  if kill -0 "$APP_PID" 2>/dev/null; then echo "--- the program still runs" >&2; else echo "--- the program has ended" >&2; fi
  echo "--- windows on $DISPLAY" >&2
  xwininfo -root -children 2>&1 | grep '"' >&2 || true
  fail "$1: $2"
}

run_case() {
  local name="$1"
  export HOME="$WORK/$name"
  unset XDG_CONFIG_HOME
  CONF="$HOME/.config/corvane"
  UNTOUCHED=() ALERT=""
  "setup_$name"
  local path before=()
  for path in "${UNTOUCHED[@]}"; do before+=("$(fingerprint "$path")"); done

  "$APP" > "$WORK/$name.log" 2>&1 &
  APP_PID=$!
  find_main_window "$WINDOW_SECONDS" || case_failed "$name" "no main window within $WINDOW_SECONDS s"

  if [ -n "$ALERT" ]; then
    wait_for 10 alert_shown "$ALERT" || case_failed "$name" "no \"$ALERT\" warning"
  fi
  "check_$name"

  local peak
  peak="$(awk '/^VmHWM/ { print $2 }' "/proc/$APP_PID/status")"
  [ "$peak" -le "$MAX_PEAK_MEMORY_KB" ] || fail "$name: peak memory $peak kB"

  local i
  for i in "${!UNTOUCHED[@]}"; do
    [ "$(fingerprint "${UNTOUCHED[$i]}")" = "${before[$i]}" ] || fail "$name: ${UNTOUCHED[$i]} was changed"
  done

  # The warning is answered as a user would; then the program quits as asked.
  if [ -n "$ALERT" ]; then
    local box
    # A key that lands before the box takes input is lost: pressed again until
    # the box closes or the time is up.
    local deadline=$(( SECONDS + 30 ))
    until alert_gone "$ALERT"; do
      [ "$SECONDS" -lt "$deadline" ] || fail "$name: the warning did not close"
      box="$(alert_window "$ALERT")"
      [ -z "$box" ] || press_return_in "$box"
      wait_for 3 alert_gone "$ALERT" || true
    done
  fi
  kill -TERM "$APP_PID"
  local status=0
  wait "$APP_PID" || status=$?
  APP_PID=""
  [ "$status" -eq 0 ] || case_failed "$name" "the program ended with status $status"
  if grep -q "Sanitizer" "$WORK/$name.log"; then
    cat "$WORK/$name.log" >&2
    fail "$name: the program reported a sanitizer error"
  fi
  echo "ok: $name (peak memory $((peak / 1024)) MB)"
}

for c in "${CASES[@]}"; do run_case "$c"; done
echo "${#CASES[@]} passed, 0 failed"
