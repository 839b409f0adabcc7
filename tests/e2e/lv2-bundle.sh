#!/usr/bin/env bash
# The LV2 bundle as hosts and LV2's own tools see it: installed into a temporary
# prefix as ./corvane.sh install does, its Turtle files valid against the LV2
# schemas, found by lv2ls through LV2_PATH, its ports listed by lv2info with the
# symbols and names a script and a host use.
set -uo pipefail

BUILD_DIR="$1"
URI="urn:corvane:lv2:tuner"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
failures=0
check() { local what="$1"; shift; if "$@"; then echo "ok: $what"; else echo "FAIL: $what" >&2; failures=$((failures + 1)); fi; }

PREFIX="$WORK/prefix"
cmake --install "$BUILD_DIR" --prefix "$PREFIX" > "$WORK/install.log" 2>&1
check "cmake --install succeeds" test $? -eq 0
BUNDLE="$PREFIX/lib/lv2/corvane.lv2"
for f in manifest.ttl corvane.ttl corvane.so corvane_ui.so; do
  check "bundle holds $f" test -s "$BUNDLE/$f"
done
exports_only() { [ "$(nm -D --defined-only "$1" | awk '{print $3}')" = "$2" ]; }
check "the library exports lv2_descriptor only" exports_only "$BUNDLE/corvane.so" lv2_descriptor
check "the window's library exports lv2ui_descriptor only" exports_only "$BUNDLE/corvane_ui.so" lv2ui_descriptor

# With CORVANE_LV2_DIR set (./corvane.sh install without a prefix sets ~/.lv2),
# the bundle goes there instead.
CORVANE_LV2_DIR="$WORK/home/.lv2" cmake --install "$BUILD_DIR" --prefix "$WORK/prefix2" > "$WORK/install2.log" 2>&1
check "CORVANE_LV2_DIR chooses the bundle's folder" test -s "$WORK/home/.lv2/corvane.lv2/corvane.so"
check "and nothing lands in PREFIX/lib/lv2 then" test ! -e "$WORK/prefix2/lib/lv2"

# LV2's own bundles as lv2-dev installs them (schemas included), then ours:
# no error and no warning. Only those: another plug-in installed on the machine
# whose Turtle is broken is not ours to fail on.
mapfile -t SPECIFICATION < <(dpkg -L lv2-dev | grep -E '^/usr/lib/lv2/[^/]+\.lv2/[^/]+\.ttl$')
check "lv2-dev's Turtle files are found" test "${#SPECIFICATION[@]}" -gt 20
sord_validate "${SPECIFICATION[@]}" "$BUNDLE"/*.ttl > "$WORK/validate.log" 2>&1
check "sord_validate accepts the Turtle files" test $? -eq 0
check "sord_validate finds no error" grep -q '^Found 0 errors' "$WORK/validate.log"
check "sord_validate finds nothing to warn about" bash -c "! grep -Eq '^(error|warning):' '$WORK/validate.log'"
grep -Eq '^Found 0 errors' "$WORK/validate.log" || head -20 "$WORK/validate.log" >&2

LV2_PATH="$PREFIX/lib/lv2" lv2ls > "$WORK/lv2ls.txt" 2>&1
check "lv2ls finds the plug-in" grep -qx "$URI" "$WORK/lv2ls.txt"

LV2_PATH="$PREFIX/lib/lv2" lv2info "$URI" > "$WORK/lv2info.txt" 2>&1
check "lv2info describes it" grep -q "Name:.*Corvane" "$WORK/lv2info.txt"
check "lv2info names the library" grep -q "Binary:.*/corvane.so" "$WORK/lv2info.txt"
check "lv2info lists the X11 window" bash -c "grep -A1 'ui#X11UI' '$WORK/lv2info.txt' | grep -q 'Binary:.*/corvane_ui.so'"
check "31 ports" test "$(grep -c '^	Port ' "$WORK/lv2info.txt")" -eq 31
# Each port: its symbol and name on lines that follow each other.
port_listed() { # symbol name
  grep -A3 "Symbol: *$1\$" "$WORK/lv2info.txt" | grep -q "Name: *$2\$"
}
for p in "in:Input" "out:Output" "mute:Mute output" "threshold_mode:Threshold" "threshold:Fixed threshold" "hum:Hum filter" \
         "tuning:Tuning" "a4:A4 reference" "capo:Capo" "enabled:Enabled" "note_hz:Note frequency" "note_cents:Note offset" "note_number:Note"; do
  check "port ${p%%:*} (${p#*:})" port_listed "${p%%:*}" "${p#*:}"
done
for s in E2 A2 D3 G3 B3 E4; do
  l="$(echo "$s" | tr 'A-Z' 'a-z')"
  check "$s readings" bash -c "$(declare -f port_listed); WORK='$WORK'; port_listed ${l}_sounding '$s sounding' && port_listed ${l}_hz '$s frequency' && port_listed ${l}_cents '$s offset'"
done
check "hum filter choices listed" bash -c "grep -q '50 Hz' '$WORK/lv2info.txt' && grep -q '60 Hz' '$WORK/lv2info.txt'"
check "tuning choices listed" bash -c "grep -q '= \"Drop D\"' '$WORK/lv2info.txt' && grep -q '= \"Open C\"' '$WORK/lv2info.txt'"

if [ "$failures" -eq 0 ]; then echo "1 passed, 0 failed"; exit 0; fi
cat "$WORK/lv2info.txt" >&2
echo "0 passed, 1 failed"; exit 1
