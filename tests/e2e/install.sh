#!/usr/bin/env bash
# Installs into a temporary prefix, as ./corvane.sh install does, and checks
# that every file lands in its XDG/FHS place and that the desktop entry is valid.
set -uo pipefail

BUILD_DIR="$1"
PREFIX="$(mktemp -d)"
trap 'rm -rf "$PREFIX"' EXIT
failures=0
check() { local what="$1"; shift; if "$@"; then echo "ok: $what"; else echo "FAIL: $what" >&2; failures=$((failures + 1)); fi; }

cmake --install "$BUILD_DIR" --prefix "$PREFIX" > "$PREFIX/install.log" 2>&1
check "cmake --install succeeds" test $? -eq 0

for f in bin/corvane bin/corvane-analyze; do
  check "$f is an executable" test -x "$PREFIX/$f"
done
# One reverse-DNS id names the AppStream component, the desktop entry and the icon.
APP_ID="org.corvane.corvane"
ENTRY="$PREFIX/share/applications/$APP_ID.desktop"
check "desktop entry installed" test -f "$ENTRY"
check "desktop entry is valid" desktop-file-validate "$ENTRY"
check "desktop entry starts the installed program" grep -qx "Exec=$PREFIX/bin/corvane" "$ENTRY"
check "desktop entry in the tuner category" grep -qx "Categories=AudioVideo;Audio;Music;Tuner;" "$ENTRY"

# Software centres read the metainfo; the validator's pedantic run must name nothing
# (it exits 0 on warnings and notes, so its lines are checked too).
METAINFO="$PREFIX/share/metainfo/$APP_ID.metainfo.xml"
check "metainfo installed" test -f "$METAINFO"
appstreamcli validate --no-net --pedantic "$METAINFO" > "$PREFIX/metainfo.log" 2>&1
check "metainfo validates" test $? -eq 0
check "metainfo validation names no problem" bash -c "! grep -E '^[EWIP]: ' '$PREFIX/metainfo.log'"
cat "$PREFIX/metainfo.log"
check "metainfo's id is the app id" grep -q "<id>$APP_ID</id>" "$METAINFO"
check "metainfo launches the installed desktop entry" \
  grep -q "<launchable type=\"desktop-id\">$(basename "$ENTRY")</launchable>" "$METAINFO"
check "desktop entry's icon is the app id" grep -qx "Icon=$APP_ID" "$ENTRY"
check "metainfo names no placeholder address" bash -c "! grep -Eq 'example\.(org|com|net)' '$METAINFO'"
VERSION="$("$BUILD_DIR/bin/corvane" --version | cut -d' ' -f2)"
check "metainfo's release is the program's version ($VERSION)" grep -q "<release version=\"$VERSION\"" "$METAINFO"
check "scalable icon" test -s "$PREFIX/share/icons/hicolor/scalable/apps/$APP_ID.svg"
for size in 16 22 24 32 48 64 128 256; do
  png="$PREFIX/share/icons/hicolor/${size}x${size}/apps/$APP_ID.png"
  check "${size}px icon" bash -c "file '$png' | grep -q 'PNG image data, $size x $size'"
done
check "licence" grep -q 'GNU GENERAL PUBLIC LICENSE' "$PREFIX/share/doc/corvane/LICENSE"
check "user's guide" test -s "$PREFIX/share/doc/corvane/user-guide.html"
for img in $(grep -o 'src="[^"]*"' "$PREFIX/share/doc/corvane/user-guide.html" | cut -d'"' -f2); do
  check "guide picture $img" test -s "$PREFIX/share/doc/corvane/$img"
done
check "man page corvane(1)" grep -q '^\.TH CORVANE 1' "$PREFIX/share/man/man1/corvane.1"
check "man page corvane-analyze(1)" grep -q '^\.TH CORVANE-ANALYZE 1' "$PREFIX/share/man/man1/corvane-analyze.1"
check "the installed program runs" bash -c "'$PREFIX/bin/corvane' --version | grep -qx 'Corvane 9.6.2'"

if [ "$failures" -eq 0 ]; then echo "1 passed, 0 failed"; exit 0; fi
echo "0 passed, 1 failed"; exit 1
