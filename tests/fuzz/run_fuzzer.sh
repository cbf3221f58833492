#!/usr/bin/env bash
# Runs one fuzz target over its kept corpus plus a scratch corpus for a bounded time.
# Any crash, leak or sanitizer report fails the run; the crashing input is left in the work dir.
set -euo pipefail
target=$1 seed=$2 work=$3 seconds=$4
mkdir -p "$work/corpus" "$seed"
"$target" -runs=0 "$seed" >"$work/replay.log" 2>&1 || { cat "$work/replay.log"; exit 1; }
"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$work/" "$work/corpus" "$seed" >"$work/fuzz.log" 2>&1 || {
  tail -n 60 "$work/fuzz.log"
  echo "fuzz: crashing input kept in $work; add it to $seed"
  exit 1
}
tail -n 2 "$work/fuzz.log"
