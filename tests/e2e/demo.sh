#!/usr/bin/env bash
# ./corvane.sh demo as a user on a machine without a sound card would see it:
# the tuner starts on the demo's own JACK server, arrows appear as the recorded
# guitar plays, Ctrl-C leaves nothing of what the demo started behind, and the
# user's own settings and device choice are left as they were.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
APP="$1"
source "$ROOT/tools/window-helpers.sh"
load_layout "$APP"
[ -n "${DISPLAY:-}" ] || fail "needs DISPLAY (./corvane.sh test provides it)"

WORK="$(mktemp -d)"
DEMO_PID=""
cleanup() {
  [ -n "$DEMO_PID" ] && kill -TERM "$DEMO_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# A user's settings folder with a tuning and a device of their own.
export HOME="$WORK/home"
unset XDG_CONFIG_HOME
USER_SETTINGS="$HOME/.config/corvane"
mkdir -p "$USER_SETTINGS"
printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' '<CORVANECONFIG><TUNING tuning="Drop D"/></CORVANECONFIG>' \
  > "$USER_SETTINGS/config_1.0.Xml"
printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' '<DEVICESETUP deviceType="ALSA" audioInputDeviceName="USB guitar"/>' \
  > "$USER_SETTINGS/audioState.Xml"
user_settings() { (cd "$USER_SETTINGS" && ls -A && cat ./*); }
USER_SETTINGS_BEFORE="$(user_settings)"

# Started as from a terminal: with the default reaction to Ctrl-C (a background
# job of a script would otherwise ignore SIGINT), and in a session of its own,
# so that what the demo starts, and nothing else on the machine, is found by
# the session's ID (the demo's PID). The JACK server starts a session of its own:
# it is found as the demo's child.
python3 -c 'import os, signal, sys; os.setsid(); signal.signal(signal.SIGINT, signal.SIG_DFL); os.execvp(sys.argv[1], sys.argv[1:])' \
  bash "$ROOT/tools/demo.sh" "$APP" > "$WORK/demo.log" 2>&1 &
DEMO_PID=$!
DEMO_SID=$DEMO_PID
demo_runs() { pgrep -s "$DEMO_SID" "$@" > /dev/null; } # [pgrep options]: a process of the demo's session matches

find_main_window 30 || fail "no main window (demo log: $(cat "$WORK/demo.log"))"
wait_for 10 pgrep -P "$DEMO_PID" -x jackd || fail "the demo's JACK server is not running"
SERVER_PID="$(pgrep -P "$DEMO_PID" -x jackd)"
APP_PID="$(pgrep -P "$DEMO_PID" -x corvane || true)"
[ -n "$APP_PID" ] || fail "the tuner is not the demo's child"

# The recording plucks the strings one by one, then strums: wait until at least
# three strings show arrows at once.
most=0
deadline=$(( SECONDS + 30 ))
while [ "$SECONDS" -lt "$deadline" ]; do
  snapshot "$WORK/tune.png"
  n="$(count_arrows "$WORK/tune.png")"
  [ "$n" -gt "$most" ] && most=$n && cp "$WORK/tune.png" "$WORK/best.png"
  [ "$most" -ge 3 ] && break
  sleep 0.2
done
[ "$most" -ge 3 ] || fail "at most $most strings showed arrows while the demo played"
echo "ok: $most strings show arrows"

kill -INT "$DEMO_PID"
wait_for 15 bash -c "! kill -0 $DEMO_PID" || fail "the demo did not stop on Ctrl-C"
DEMO_PID=""
wait_for 10 bash -c "! kill -0 $APP_PID" || fail "the tuner still runs"
wait_for 10 bash -c "! kill -0 $SERVER_PID" || fail "the demo's JACK server still runs"
wait_for 10 eval '! demo_runs -x jack-play' || fail "the demo's player still runs"
wait_for 10 eval '! demo_runs' || fail "the demo left processes behind: $(pgrep -a -s "$DEMO_SID")"
echo "ok: Ctrl-C stopped the tuner, the player and the server"
[ "$(user_settings)" = "$USER_SETTINGS_BEFORE" ] || fail "the demo changed the user's settings folder: $(ls -A "$USER_SETTINGS")"
echo "ok: the user's settings are untouched"
echo "1 passed, 0 failed"
