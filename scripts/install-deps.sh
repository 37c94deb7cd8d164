#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and a local run need.
# Idempotent: when everything is present it touches nothing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache mold pkg-config git
  clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
  qt6-websockets-dev qt6-svg-dev qt6-pdf-dev qt6-multimedia-dev qt6-httpserver-dev
  libqt6sql6-sqlite libsqlite3-dev
  qcoro-qt6-dev nlohmann-json3-dev zlib1g-dev libbenchmark-dev
  libqrencode-dev libgumbo-dev libbrotli-dev
  openssl xvfb xauth python3
  fonts-nanum fonts-noto-cjk fonts-noto-color-emoji
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-plugins-bad gstreamer1.0-nice gstreamer1.0-libav
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libgstreamer-plugins-bad1.0-dev
  xdotool x11-apps
  curl
  libical-dev
  libqpdf-dev poppler-utils
  qt6-base-private-dev
  libxlsxwriter-dev
  libzip-dev
  python3-openpyxl
  node-emoji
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

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
