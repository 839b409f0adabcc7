#!/usr/bin/env bash
# Renders app/assets/icons/corvane.svg into the PNG sizes the desktop wants.
# The PNGs are committed; run this again after changing the SVG.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
if ! command -v rsvg-convert > /dev/null; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends librsvg2-bin
fi
for size in 16 22 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" "$ROOT/app/assets/icons/corvane.svg" -o "$ROOT/app/assets/icons/corvane-$size.png"
done
