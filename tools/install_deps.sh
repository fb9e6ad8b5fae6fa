#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need (only the missing ones).
# With --screenshot also what tools/screenshot.sh needs.
set -euo pipefail
packages=(build-essential cmake pkg-config libfmt-dev libgtest-dev libgmock-dev
          clang libclang-rt-14-dev time
          qt6-base-dev libgl-dev xvfb xauth
          qt6-charts-dev libqt6opengl6-dev
          libavformat-dev libavcodec-dev libavutil-dev poppler-utils)
if [ "${1:-}" = "--screenshot" ]; then
  packages+=(imagemagick xdotool x11-utils fonts-dejavu-core)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi
