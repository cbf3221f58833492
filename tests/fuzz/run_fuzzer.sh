#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs one fuzz target over its kept corpus plus a scratch corpus for a bounded time, after
# replaying every input that ever crashed or hung it. Any crash, hang, leak or sanitizer report
# fails the run; the failing input is left in the work dir.
set -euo pipefail
target=$1 seed=$2 work=$3 seconds=$4 regressions=${5:-}
mkdir -p "$work/corpus" "$seed"
replay=("$seed")
if [[ -n $regressions && -d $regressions ]] && compgen -G "$regressions/*" >/dev/null; then
  replay+=("$regressions")
fi
"$target" -runs=0 -timeout=10 "${replay[@]}" >"$work/replay.log" 2>&1 || { cat "$work/replay.log"; exit 1; }
"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$work/" "$work/corpus" "$seed" >"$work/fuzz.log" 2>&1 || {
  tail -n 60 "$work/fuzz.log"
  echo "fuzz: failing input kept in $work; add it to ${regressions:-the regressions dir}"
  exit 1
}
tail -n 2 "$work/fuzz.log"
