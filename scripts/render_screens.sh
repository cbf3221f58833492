#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Renders the main window in board mode and in serial mode, at 100 % and 200 % scale, the board
# viewer beside it, the main window halfway through a serial refresh, two settings editors and
# the Trends window to PNG pictures under docs/ (or the directory given as the first argument),
# against horix-sim on the offscreen platform; and both windows under a window manager (Xvfb with
# openbox) at 1366x768, at 1366x768 with a 144 dpi font and at 1920x1080 scaled by 2. Builds what it needs in build/gui when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs}
build=${LUMETRA_BUILD_DIR:-build/gui}
jobs=${LUMETRA_JOBS:-2}

if [[ ! -f $build/build.ninja && ! -f $build/Makefile ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target lumetra horix-sim lumetra_viewer_screens lumetra_editor_screens lumetra_trends_screens -j"$jobs" >/dev/null
lumetra=$build/src/app/lumetra
sim=$build/emulator/horix-sim

dev=$(mktemp -d /tmp/lumetra-screens.XXXXXX)
sim_pid=
cleanup() {
  if [[ -n $sim_pid ]]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$dev"
}
trap cleanup EXIT

"$sim" --dir "$dev" --serial --no-pacing >"$dev/sim.log" 2>&1 &
sim_pid=$!
# The emulator names its control socket last, once everything listens.
for _ in $(seq 100); do
  grep -q '^control: ' "$dev/sim.log" 2>/dev/null && break
  sleep 0.1
done
grep -q '^control: ' "$dev/sim.log" || { echo "horix-sim did not start:" >&2; cat "$dev/sim.log" >&2; exit 1; }

mkdir -p "$out"
# A screen large enough for the whole windows at 200 %: on a smaller one they would scroll.
cat >"$dev/screen.json" <<'JSON'
{ "screens": [ { "name": "shots", "x": 0, "y": 0, "width": 3840, "height": 2160,
                 "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 } ] }
JSON
export HORIX_DEVICE_DIR=$dev QT_QPA_PLATFORM=offscreen:configfile=$dev/screen.json
shot() {  # scale, file, connection arguments...
  local scale=$1 file=$2
  shift 2
  QT_SCALE_FACTOR=$scale "$lumetra" "$@" --screenshot "$out/$file" 2>/dev/null
}
shot 1 lumetra_board.png --board 0
shot 1 lumetra_serial.png --serial "$dev/ttyHORIX0"
shot 2 lumetra_board@2x.png --board 0
shot 2 lumetra_serial@2x.png --serial "$dev/ttyHORIX0"
# The viewer beside the main window, the viewer in serial mode, the window mid-refresh; the
# editors. Each with an emulator of its own.
"$build/tests/gui/viewer/lumetra_viewer_screens" "$out" 2>/dev/null >/dev/null
"$build/tests/gui/editors/lumetra_editor_screens" "$out" 2>/dev/null >/dev/null
"$build/tests/gui/trends/lumetra_trends_screens" "$out" 2>/dev/null >/dev/null
# The whole screen under a window manager: wm_1366x768.png, wm_1366x768_font144.png,
# wm_1920x1080_scale2.png.
tests/gui/wm/wm_fit_test.sh "$lumetra" "$sim" "$out" >/dev/null
