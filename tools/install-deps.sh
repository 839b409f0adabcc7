#!/usr/bin/env bash
# Installs the Debian packages the tuner needs:
#   install-deps.sh run    what building and running it need (./corvane.sh run, build, install)
#   install-deps.sh test   those and the test and benchmark tools (./corvane.sh test, bench, demo)
# Idempotent: does nothing (quickly) when every package is already present.
set -euo pipefail

# The compiler, JUCE and the libraries the program, the analyser and the LV2
# plug-in link; the fonts the window draws with; pw-jack for PipeWire desktops.
RUN_PACKAGES=(
  g++ cmake make pkg-config
  juce-modules-source libloki-dev
  libasound2-dev libjack-jackd2-dev libfreetype-dev
  libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev
  libpng-dev libjpeg-dev zlib1g-dev
  fonts-dejavu-core fontconfig-config
  lv2-dev pipewire-jack
)

# The test framework and benchmarks, a lilv host and LV2's tools, a private JACK
# server and PipeWire daemon, a virtual display and its tools, the validators of
# the desktop files and manual pages, the formatter, and the reference pitch
# tracker the benchmark compares against.
TEST_PACKAGES=(
  googletest libbenchmark-dev
  liblilv-dev lilv-utils sordi jalv
  jackd2 jack-tools
  pipewire pipewire-bin
  xvfb x11-utils xdotool imagemagick python3
  desktop-file-utils appstream file man-db clang-format git
  aubio-tools
  fluidsynth fluid-soundfont-gm timgm6mb-soundfont
)

case "${1:-run}" in
  run) PACKAGES=("${RUN_PACKAGES[@]}") ;;
  test) PACKAGES=("${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
  *)
    echo "usage: $0 [run|test]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

echo "Installing missing packages: ${missing[*]}"
# jackd2 asks whether to enable realtime limits; answer "no" so the install never blocks.
echo "jackd2 jackd/tweak_rt_limits boolean false" | $SUDO debconf-set-selections
$SUDO apt-get update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
