#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Thread sanitizer run of everything that has threads of its own: the library and module
# tests, the exporter, the emulator, and the desktop program's offscreen tests. Any race
# report fails the run (halt_on_error). Usage: scripts/tsan.sh [ctest -R regex]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${LUMETRA_JOBS:-2}
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
  -DLUMETRA_TSAN=ON \
  -DLUMETRA_GUI=ON -DLUMETRA_BENCH=OFF >/dev/null
cmake --build build/tsan -j"$jobs"
# Debian's Qt and GLib are not instrumented: only accesses made by the program's own code count.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ignore_noninstrumented_modules=1 suppressions=$PWD/scripts/tsan.supp ${TSAN_OPTIONS:-}"
# The package and install tests build and inspect files; nothing of theirs runs threads.
cd build/tsan
# The sanitizer's runtime holds a signal back until the blocking call it interrupts returns, so
# a program killed at its password prompt ends by its own exit there, not by the signal; the
# prompt's signal test runs in the other builds.
exec ctest --output-on-failure -j"$jobs" -LE 'package|install' -E 'PasswordPromptGivesTheTerminalBackOnSignals' ${1:+-R "$1"}
