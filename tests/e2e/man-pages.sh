#!/usr/bin/env bash
# The manual pages as man shows them: no warning from the formatter (a line it
# cannot break or adjust, an unknown request), and nothing wider than a terminal
# of 80 columns, neither on screen nor in the source.
set -uo pipefail

ROOT="$1"
failures=0
check() { local what="$1"; shift; if "$@"; then echo "ok: $what"; else echo "FAIL: $what" >&2; failures=$((failures + 1)); fi; }
export LC_ALL=C.UTF-8 MANWIDTH=80

for page in "$ROOT"/docs/man/*.1; do
  name="$(basename "$page")"
  warnings="$(man --warnings -l "$page" 2>&1 > /dev/null)"
  check "$name: man --warnings says nothing" test -z "$warnings"
  [ -z "$warnings" ] || echo "$warnings" >&2
  wide="$(man -l "$page" 2> /dev/null | awk 'length($0) > 80')"
  check "$name: no shown line wider than 80 columns" test -z "$wide"
  [ -z "$wide" ] || echo "$wide" >&2
  check "$name: no source line wider than 80 columns" bash -c "! awk 'length(\$0) > 80 { print FILENAME \":\" NR; bad = 1 } END { exit ! bad }' '$page'"
done

if [ "$failures" -eq 0 ]; then echo "1 passed, 0 failed"; exit 0; fi
echo "0 passed, 1 failed"; exit 1
