#!/usr/bin/env bash
# Installs the Debian packages needed to build, run and test the tuner.
# Idempotent: does nothing (quickly) when every package is already present.
set -euo pipefail

PACKAGES=(
  g++ cmake make pkg-config
  juce-modules-source libloki-dev
  libasound2-dev libjack-jackd2-dev libfreetype-dev
  libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev
  libpng-dev libjpeg-dev zlib1g-dev
  fonts-dejavu-core fontconfig-config
  googletest libbenchmark-dev
  lv2-dev liblilv-dev lilv-utils sordi jalv
  jackd2 jack-tools
  pipewire pipewire-jack pipewire-bin
  xvfb x11-utils xdotool imagemagick python3
  desktop-file-utils appstream file clang-format git
  aubio-tools
  fluidsynth fluid-soundfont-gm timgm6mb-soundfont
)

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
