#!/usr/bin/env bash
# Installs what is missing, builds, starts horix-sim (board 0 and its serial module) in a
# temporary device dir, shows the module once over the board and once over the serial line,
# and stops the emulator.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build/main -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/main -j"${LUMETRA_JOBS:-2}" --target horix-sim lumetractl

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

ctl=build/main/src/cli/lumetractl
echo "== lumetractl --board 0 show"
"$ctl" --board 0 show || true
echo
echo "== lumetractl --serial $HORIX_DEVICE_DIR/ttyHORIX0 show"
"$ctl" --serial "$HORIX_DEVICE_DIR/ttyHORIX0" show || true
