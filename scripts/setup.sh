#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Safe to run again: apt-get skips what is already installed.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  clang libclang-rt-14-dev
  libsdl2-dev libgl-dev libegl-dev libgl1-mesa-dri libegl-mesa0
  zlib1g-dev libpng-dev libjpeg-dev libgif-dev libfreetype-dev
  libjson-c-dev libpcre3-dev libvorbisidec-dev libogg-dev
  libalut-dev libzip-dev liblzma-dev libzstd-dev libbox2d-dev libssl-dev
  libmpg123-dev libcdio-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libvorbis-dev fonts-dejavu-core
  ccache mold
  xvfb
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
