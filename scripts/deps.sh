#!/usr/bin/env bash
# deps.sh [--play]: installs the Debian 12 packages that building and testing Woolrun need
# (xvfb and xauth: the whole-game script in a real window, scripts/screenshots.sh);
# --play adds what only a desktop run needs (zenity: the window layer's message and
# video-mode boxes are shown through it on X11).
set -euo pipefail
PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config clang
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libgl-dev libegl-dev libgl1-mesa-dri libmpg123-dev
  libpng-dev zlib1g-dev libglm-dev libfreetype-dev fonts-dejavu-core lame
  xvfb xauth
)
[ "${1:-}" = "--play" ] && PACKAGES+=(zenity)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
