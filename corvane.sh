#!/usr/bin/env bash
# One entry point for building, running, testing and benchmarking the tuner.
#
#   ./corvane.sh run     install what building and running need, build (Release) and start the tuner
#   ./corvane.sh test    the same and the test tools, then the whole test suite (headless)
#   ./corvane.sh build   set-up and build only
#   ./corvane.sh bench   set-up, build and run the benchmarks
#   ./corvane.sh install [PREFIX]   build and install (default ~/.local, the LV2
#                                   plug-in then into ~/.lv2; else PREFIX/lib/lv2)
#   ./corvane.sh demo    the tuner on a private JACK server, fed a recorded strum
#
# CORVANE_SANITIZE=1 builds into build-asan/ with AddressSanitizer and
# UndefinedBehaviorSanitizer instead; CORVANE_SANITIZE=thread builds into
# build-tsan/ with ThreadSanitizer.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
BUILD_DIR="$ROOT/build"
CMAKE_EXTRA=()
case "${CORVANE_SANITIZE:-0}" in
  0|"")
    CMAKE_EXTRA+=(-DCMAKE_BUILD_TYPE=Release)
    ;;
  1)
    BUILD_DIR="$ROOT/build-asan"
    CMAKE_EXTRA+=(-DCORVANE_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo)
    export LSAN_OPTIONS="suppressions=$ROOT/tests/lsan.supp:print_suppressions=0"
    export CORVANE_WAIT_SCALE=3 # the end-to-end tests' deadlines: the program runs slower
    export UBSAN_OPTIONS="suppressions=$ROOT/tests/ubsan.supp:print_stacktrace=1:halt_on_error=1"
    ;;
  thread)
    BUILD_DIR="$ROOT/build-tsan"
    CMAKE_EXTRA+=(-DCORVANE_SANITIZE=thread -DCMAKE_BUILD_TYPE=RelWithDebInfo)
    export TSAN_OPTIONS="suppressions=$ROOT/tests/tsan.supp:halt_on_error=1:second_deadlock_stack=1"
    export CORVANE_WAIT_SCALE=6
    ;;
  *)
    echo "CORVANE_SANITIZE must be 1 (address and undefined behaviour) or thread" >&2
    exit 2
    ;;
esac

# build run|test: "run" installs what building and running need and builds the
# programs and the plug-in; "test" adds the test tools and builds the tests and
# benchmarks too.
build() {
  local tests=OFF
  [ "$1" = test ] && tests=ON
  bash "$ROOT/tools/install-deps.sh" "$1"
  cmake -S "$ROOT" -B "$BUILD_DIR" "${CMAKE_EXTRA[@]}" -DCORVANE_BUILD_TESTS=$tests -DCORVANE_BUILD_BENCH=$tests > /dev/null
  cmake --build "$BUILD_DIR" -j "$(nproc)"
}

source "$ROOT/tools/private-services.sh"

start_test_services() {
  # A display the caller gives (DISPLAY set) is used as it is.
  if [ -z "${DISPLAY:-}" ]; then start_private_display || exit 1; fi
  # One fixed private name: nothing else on the machine is touched, and JACK
  # keeps a table of only 8 server names, where a killed server leaves its entry
  # until a server of the same name starts again.
  start_private_jack corvane-test "$BUILD_DIR/jackd.log" || exit 1
}

case "${1:-}" in
  build)
    build run
    ;;
  run)
    build run
    if [ -z "${DISPLAY:-}" ]; then
      echo "No display: the tuner needs an X display (set DISPLAY, or try: xvfb-run ./corvane.sh run)." >&2
      exit 1
    fi
    exec "$BUILD_DIR/bin/corvane"
    ;;
  test)
    build test
    bash "$ROOT/tools/check-format.sh"
    trap stop_private_services EXIT
    start_test_services
    ctest --test-dir "$BUILD_DIR" --output-on-failure -j 1 "${@:2}"
    ;;
  install)
    build run
    PREFIX="${2:-$HOME/.local}"
    if [ -z "${2:-}" ]; then
      # Hosts look for LV2 plug-ins in ~/.lv2, not in ~/.local/lib/lv2.
      export CORVANE_LV2_DIR="$HOME/.lv2"
    fi
    cmake --install "$BUILD_DIR" --prefix "$PREFIX"
    echo "Installed into $PREFIX (run $PREFIX/bin/corvane; make sure $PREFIX/bin is on your PATH)."
    echo "The LV2 plug-in is in ${CORVANE_LV2_DIR:-$PREFIX/lib/lv2}/corvane.lv2."
    ;;
  demo)
    build test
    exec bash "$ROOT/tools/demo.sh" "$BUILD_DIR/bin/corvane"
    ;;
  bench)
    build test
    "$BUILD_DIR/bin/corvane-bench" "${@:2}"
    bash "$ROOT/bench/realtime-factor.sh" "$BUILD_DIR"
    ;;
  *)
    echo "usage: $0 run|test|build|bench|install [PREFIX]|demo" >&2
    exit 2
    ;;
esac
