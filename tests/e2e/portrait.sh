#!/usr/bin/env bash
# Runs the portrait-display window test under a private Xvfb whose screen is
# taller than wide. Usage: portrait.sh APP_TEST_BINARY
set -euo pipefail
BIN="$1"
source "$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/tools/private-services.sh"
trap stop_private_services EXIT
start_private_display 768x1024x24
output="$("$BIN" --gtest_filter='MainWindow.OnAPortraitDisplay*' 2>&1)" || { echo "$output"; exit 1; }
echo "$output"
# A skipped test would pass silently: insist that it ran.
grep -q '\[       OK \] MainWindow.OnAPortraitDisplay' <<< "$output"
