#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Long fuzzing session: scripts/fuzz.sh [seconds [target...]] runs every fuzz target (or the
# named ones) for that long (default 300) in the sanitizer build, one after the other, then merges the inputs that raise coverage
# into the kept corpus (libFuzzer -merge=1, which keeps the smallest input per new feature) and
# keeps every crashing or hanging input as a regression input that the test command replays.
# Prints each target's coverage over its kept corpus before and after.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-300}
shift || true
build=${LUMETRA_FUZZ_BUILD:-build/asan}
jobs=${LUMETRA_JOBS:-2}
# New inputs stay small, so the kept corpus does too.
max_len=${LUMETRA_FUZZ_MAX_LEN:-1024}

if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DLUMETRA_SANITIZE=ON -DLUMETRA_FUZZ=ON -DLUMETRA_GUI=OFF -DLUMETRA_BENCH=OFF >/dev/null
fi

# Every target: <name> <source dir under tests/fuzz>.
mapfile -t targets < <(grep -ho 'lumetra_add_fuzzer([a-z_]*' tests/fuzz/*/CMakeLists.txt | sed 's/.*(//')
[[ ${#targets[@]} -gt 0 ]] || { echo "fuzz: no targets" >&2; exit 1; }
if (($# > 0)); then
  for wanted in "$@"; do
    printf '%s\n' "${targets[@]}" | grep -qx -- "$wanted" ||
      { echo "fuzz: no target named $wanted (there are: ${targets[*]})" >&2; exit 2; }
  done
  targets=("$@")
fi
cmake --build "$build" -j"$jobs" --target "${targets[@]}"

# "cov: N ft: M" of the initial pass over the given dirs.
coverage() {
  "$@" -runs=0 2>&1 | sed -n 's/.*INITED cov: \([0-9]*\) ft: \([0-9]*\).*/cov \1 ft \2/p' | tail -n 1
}

export ASAN_OPTIONS=detect_leaks=1
status=0
for name in "${targets[@]}"; do
  area=$(grep -l "lumetra_add_fuzzer($name " tests/fuzz/*/CMakeLists.txt | xargs dirname)
  bin=$(find "$build/tests/fuzz" -type f -name "$name" -perm -u+x | head -n 1)
  seed=$root/$area/corpus/$name
  regressions=$root/$area/regressions/$name
  work=$root/$build/fuzz-session/$name
  rm -rf "$work"
  mkdir -p "$seed" "$work/new" "$work/artifacts"
  before=$(coverage "$bin" "$seed")
  files_before=$(find "$seed" -type f | wc -l)
  # A crash ends a libFuzzer run: keep the input and go on until the time is used up.
  end=$((SECONDS + seconds))
  crashes=0
  while ((SECONDS < end)); do
    if ! "$bin" -max_total_time=$((end - SECONDS)) -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$work/artifacts/" "$work/new" "$seed" >>"$work/fuzz.log" 2>&1; then
      crashes=$((crashes + 1))
    fi
    ((crashes < 20)) || break
  done
  found=0
  for a in "$work"/artifacts/*; do
    [[ -f $a ]] || continue
    mkdir -p "$regressions"
    cp "$a" "$regressions/"
    found=$((found + 1))
  done
  "$bin" -merge=1 -timeout=10 "$seed" "$work/new" >"$work/merge.log" 2>&1 || {
    tail -n 20 "$work/merge.log"; status=1; }
  after=$(coverage "$bin" "$seed")
  files_after=$(find "$seed" -type f | wc -l)
  echo "$name: $before -> $after over the kept corpus; corpus $files_before -> $files_after inputs;" \
    "failing inputs kept: $found"
  ((found == 0)) || status=1
done
exit $status
