#!/usr/bin/env bash
# The programs' command lines: help, version and layout need no display and open no
# window; an unknown option is refused with the usage; without a display the
# tuner says so in one line instead of crashing.
set -uo pipefail

APP="$1"
ANALYZE="$2"
failures=0
check() { # description, condition...
  local what="$1"; shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what" >&2; failures=$((failures + 1)); fi
}
OUT="$(mktemp)"; ERR="$(mktemp)"
trap 'rm -f "$OUT" "$ERR"' EXIT

env -u DISPLAY "$APP" --help > "$OUT" 2> "$ERR"; rc=$?
check "--help exits 0" test "$rc" -eq 0
check "--help prints the usage" grep -q '^usage: corvane' "$OUT"

env -u DISPLAY "$APP" --version > "$OUT" 2> "$ERR"; rc=$?
check "--version exits 0" test "$rc" -eq 0
check "--version prints the version" grep -qx 'Corvane 9.6.2' "$OUT"

# --print-layout: name=value lines, read by the window scripts' load_layout.
env -u DISPLAY "$APP" --print-layout > "$OUT" 2> "$ERR"; rc=$?
check "--print-layout exits 0" test "$rc" -eq 0
check "--print-layout: only name=value lines" bash -c "! grep -qv '^[a-z_]*=.' '$OUT'"
check "--print-layout: the title of this version" grep -qx "title=Corvane v. $(sed 's/^Corvane //' <<< "$("$APP" --version)")" "$OUT"
source "$(dirname "$0")/../../tools/window-helpers.sh"
load_layout "$APP"
check "load_layout sets the tab sizes" test "$LAYOUT_tab_tune_width" -eq "$LAYOUT_picture_width" -a "$LAYOUT_tab_sound_width" -gt 0 -a "$LAYOUT_tab_sound_portrait_height" -gt 0
check "load_layout sets the shown range" test "$LAYOUT_range_low_hz" -lt "$LAYOUT_range_high_hz"

env -u DISPLAY "$APP" --frobnicate > "$OUT" 2> "$ERR"; rc=$?
check "an unknown option exits 2" test "$rc" -eq 2
check "an unknown option is named" grep -q "unknown option '--frobnicate'" "$ERR"
check "an unknown option prints the usage" grep -q '^usage: corvane' "$ERR"
check "nothing on stdout for an unknown option" test ! -s "$OUT"

env -u DISPLAY "$APP" > "$OUT" 2> "$ERR"; rc=$?
check "no display: exit 1" test "$rc" -eq 1
check "no display: one line saying so" test "$(wc -l < "$ERR")" -eq 1
check "no display: the line names the display" grep -q 'graphical display' "$ERR"

"$ANALYZE" --help > "$OUT" 2> "$ERR"; rc=$?
check "corvane-analyze --help exits 0" test "$rc" -eq 0
check "corvane-analyze --help prints its usage" grep -q '^usage: corvane-analyze' "$OUT"

if [ "$failures" -eq 0 ]; then echo "1 passed, 0 failed"; exit 0; fi
echo "0 passed, 1 failed"; exit 1
