#!/usr/bin/env bash
# Writes the data part of lumetractl's bash completion (data/completion/lumetractl) from the
# group description, as the generator program built beside lumetractl prints it (the groups and
# the keys each group's `set` takes). With --check it only tells whether the file is current
# (status 1 if not).
#   packaging/gen-completion-data.sh [--check] BUILD_DIR/src/cli/lumetractl_completion_data
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
file=$src/data/completion/lumetractl
check=0
[[ ${1-} == --check ]] && { check=1; shift; }
generator=${1:?usage: gen-completion-data.sh [--check] PATH/TO/lumetractl_completion_data}

data=$("$generator")
groups=$(sed -n 's/^_lumetractl_groups="\(.*\)"$/\1/p' <<<"$data")
[[ -n $groups ]] || { echo "gen-completion-data: the generator printed no groups" >&2; exit 2; }

new=$(awk -v data="$data" '
  /^# BEGIN GENERATED DATA$/ { print; print data; skip = 1; next }
  /^# END GENERATED DATA$/ { skip = 0 }
  !skip { print }' "$file")

if ((check)); then
  if [[ $new != "$(cat "$file")" ]]; then
    echo "gen-completion-data: data/completion/lumetractl is not current; run packaging/gen-completion-data.sh" >&2
    diff <(echo "$new") "$file" >&2 || true
    exit 1
  fi
  echo "gen-completion-data: completion data current ($(wc -w <<<"$groups") groups)"
else
  printf '%s\n' "$new" >"$file"
fi
