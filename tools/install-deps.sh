#!/usr/bin/env bash
# Installs every package the build, the application and the tests need (Debian 12).
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-websockets-dev qt6-svg-dev qt6-multimedia-dev
  qt6-httpserver-dev libqt6opengl6-dev qt6-l10n-tools
  qcoro-qt6-dev qtkeychain-qt6-dev libqrencode-dev libboost-json1.81-dev
  libbenchmark-dev
  fonts-material-design-icons-iconfont fonts-noto-cjk fonts-noto-color-emoji fonts-dejavu-core
  qt6-qpa-plugins libqt6svg6 qt6-image-formats-plugins
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  xvfb xauth x11-utils xdotool libx11-dev dbus dbus-x11 python3
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64
)
SUDO=""
if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
