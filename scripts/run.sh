#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds, starts horix-sim (board 0 with its serial module) in a
# temporary device dir and starts the desktop program lumetra on it; closing the program stops
# the emulator. Arguments go to lumetra: none shows the connection choice dialog, "--board 0"
# or "--serial" (the emulator's serial port) go straight to the main window.
# Without a display the program runs on a virtual X display (Xvfb), saves a screenshot of the
# main window (board mode unless told otherwise), prints its path and exits.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build/main -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/main -j"${LUMETRA_JOBS:-2}" --target horix-sim lumetra

export HORIX_DEVICE_DIR
HORIX_DEVICE_DIR=$(mktemp -d /tmp/lumetra.XXXXXX)
build/main/emulator/horix-sim --serial >"$HORIX_DEVICE_DIR/sim.log" 2>&1 &
sim=$!
trap 'kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null; rm -rf "$HORIX_DEVICE_DIR"' EXIT
for _ in $(seq 50); do
  [[ -S $HORIX_DEVICE_DIR/horixpci0 && -e $HORIX_DEVICE_DIR/ttyHORIX0 ]] && break
  sleep 0.1
done
cat "$HORIX_DEVICE_DIR/sim.log"

args=("$@")
# "--serial" alone means the emulator's serial port.
if [[ ${#args[@]} -eq 1 && ${args[0]} == --serial ]]; then
  args=(--serial "$HORIX_DEVICE_DIR/ttyHORIX0")
fi

lumetra=build/main/src/app/lumetra
if [[ -n ${DISPLAY:-} || -n ${WAYLAND_DISPLAY:-} ]]; then
  "$lumetra" "${args[@]}"
else
  # Nobody can answer the choice dialog here: board mode unless a connection was given.
  [[ ${#args[@]} -eq 0 ]] && args=(--board 0)
  shot=${LUMETRA_SCREENSHOT:-$PWD/build/lumetra_main_window.png}
  echo "no display: running on a virtual X display; the screenshot of the main window is:"
  xvfb-run -a -s "-screen 0 1920x1080x24" "$lumetra" "${args[@]}" --screenshot "$shot"
fi
