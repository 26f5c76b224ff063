#!/usr/bin/env bash
# Installs the Debian packages the game, its tests and its resource generator need.
# Only what is missing is installed, so a second run is quick and needs no network.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config git
  libsdl2-dev libfreetype-dev libimgui-dev libstb-dev libglm-dev rapidjson-dev
  librttr-dev libpugixml-dev zlib1g-dev libgl-dev libgl1-mesa-dri
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth python3
)
if [ "${BLASTOVAR_WITH_CLANG:-0}" = 1 ]; then PACKAGES+=(clang libclang-rt-14-dev); fi
# The Tiled editor's own renderer checks that it opens and draws every map of the pack.
if [ "${BLASTOVAR_WITH_TILED:-0}" = 1 ]; then PACKAGES+=(tiled); fi
# Only the resource generator speaks and copies fonts; the game and its tests use its committed output.
if [ "${BLASTOVAR_WITH_GENERATOR:-0}" = 1 ]; then PACKAGES+=(espeak-ng fonts-liberation fonts-dseg); fi
# tools/contact_sheet.sh drives the game with xdotool, pictures it with imagemagick and compiles its
# virtual pads and screen grabber (a C compiler and the X11 headers).
if [ "${BLASTOVAR_WITH_CONTACT_SHEET:-0}" = 1 ]; then PACKAGES+=(xdotool imagemagick gcc libx11-dev); fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
