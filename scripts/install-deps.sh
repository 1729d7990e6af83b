#!/usr/bin/env bash
# Installs the Debian packages that Pelorin needs to build, run and test.
set -euo pipefail
packages=(
  g++ cmake ninja-build pkg-config lld
  qt6-base-dev qt6-serialport-dev libqt6sql6-sqlite qt6-multimedia-dev
  libgsm1-dev libespeak-ng-dev espeak-ng-data
  googletest libgtest-dev
  xvfb xauth dbus at-spi2-core
  libqt6svg6 desktop-file-utils
  qtkeychain-qt6-dev
  sox multimon-ng
  pulseaudio pulseaudio-utils
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
echo "Installing ${#missing[@]} Debian package(s): ${missing[*]}"
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends -o Dpkg::Progress-Fancy=1 "${missing[@]}"
