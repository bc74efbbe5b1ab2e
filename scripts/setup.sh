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
  libmpg123-dev libcdio-dev libasound2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libvorbis-dev fonts-dejavu-core
  ccache mold
  xvfb
)

# One query for the whole list: asked one package at a time, dpkg takes
# seconds, and every start of scripts/run.sh pays them.
declare -A installed=()
while read -r name status; do
  [ "$status" = ii ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "${PACKAGES[@]}" 2>/dev/null || true)
missing=()
for p in "${PACKAGES[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
