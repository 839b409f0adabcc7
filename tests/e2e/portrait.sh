#!/usr/bin/env bash
# Runs the portrait-display window test under a private Xvfb whose screen is
# taller than wide. Usage: portrait.sh APP_TEST_BINARY
set -euo pipefail
BIN="$1"
for n in $(seq 140 170); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then break; fi
done
Xvfb ":$n" -screen 0 768x1024x24 -nolisten tcp > /dev/null 2>&1 &
XVFB_PID=$!
trap 'kill $XVFB_PID 2>/dev/null || true; wait $XVFB_PID 2>/dev/null || true' EXIT
export DISPLAY=":$n"
for _ in $(seq 50); do xdpyinfo > /dev/null 2>&1 && break; sleep 0.1; done
output="$("$BIN" --gtest_filter='MainWindow.OnAPortraitDisplay*' 2>&1)" || { echo "$output"; exit 1; }
echo "$output"
# A skipped test would pass silently: insist that it ran.
grep -q '\[       OK \] MainWindow.OnAPortraitDisplay' <<< "$output"
