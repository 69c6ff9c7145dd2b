#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, if any are missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  libsdl2-dev libx11-dev libresid-builder-dev libsidplay2-dev libsidplayfp-dev acme libfltk1.3-dev
  libgtest-dev libgmock-dev libbenchmark-dev jq
  xvfb xauth xdotool x11-xkb-utils imagemagick x11-apps sidplayfp clang libclang-rt-14-dev
  desktop-file-utils shared-mime-info libglib2.0-bin
  librtmidi-dev libjack-jackd2-dev jackd2
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
