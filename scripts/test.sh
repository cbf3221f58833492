#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds everything and runs every test:
#  1. clang with address and undefined sanitizers: everything with the desktop program and its
#     offscreen tests, and the fuzz targets, which run briefly (scripts/fuzz.sh runs them long),
#  2. the g++ Release build with the desktop program, as packagers build it (for /usr, so that the
#     packages put the library in the multiarch dir); its ctest summary is the last line.
# Warnings are errors in both builds (LUMETRA_WERROR), and only here.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${LUMETRA_JOBS:-2}

scripts/deps.sh

echo "== sanitizer build (clang, address+undefined, desktop program, fuzzers)"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DLUMETRA_SANITIZE=ON -DLUMETRA_FUZZ=ON -DLUMETRA_GUI=ON -DLUMETRA_BENCH=OFF -DLUMETRA_WERROR=ON >/dev/null
cmake --build build/asan -j"$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build/asan && ctest --output-on-failure -j"$jobs")
unset ASAN_OPTIONS UBSAN_OPTIONS

echo "== main build (g++, Release)"
cmake -S . -B build/main -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DLUMETRA_WERROR=ON >/dev/null
cmake --build build/main -j"$jobs"
cd build/main && exec ctest --output-on-failure -j"$jobs"
