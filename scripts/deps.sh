#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages Lumetra needs; quick when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  clang libclang-rt-14-dev
  libgtest-dev
  libserialport-dev libcli11-dev nlohmann-json3-dev libtomlplusplus-dev
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev libgl-dev libxcb1-dev
  xvfb xauth openbox xdotool x11-utils imagemagick
  prometheus prometheus-cpp-dev libmicrohttpd-dev
  dpkg-dev file lintian desktop-file-utils man-db devscripts abigail-tools
  ansible-core
  openssh-client openssh-server
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "deps: installing ${missing[*]}"
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
