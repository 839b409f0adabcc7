#!/usr/bin/env bash
# Checks that every C++ source follows .clang-format (fails on a difference).
# With --fix, formats them instead. The generated filter tables are data, kept
# as the generator writes them.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
mapfile -t files < <(git ls-files '*.cpp' '*.h' | grep -v '^engine/tables/')
if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
if ! clang-format --dry-run --Werror "${files[@]}" 2> "${TMPDIR:-/tmp}/corvane-format.log"; then
  grep -m 20 "error:" "${TMPDIR:-/tmp}/corvane-format.log" >&2 || true
  echo "Formatting differs from .clang-format: run tools/check-format.sh --fix" >&2
  exit 1
fi
echo "Formatting: all sources follow .clang-format"
