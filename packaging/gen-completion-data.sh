#!/usr/bin/env bash
# Writes the data part of lumetractl's bash completion (data/completion/lumetractl) from the
# sources: the groups from src/module/module_groups.cpp, the keys each group's `set` takes from
# src/cli/cli_set.cpp. With --check it only tells whether the file is current (status 1 if not).
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
file=$src/data/completion/lumetractl
check=0
[[ ${1-} == --check ]] && check=1

# Group ids to keys, in the order of the group table: {GroupId::Ethernet, "ethernet", ...}
declare -A key_of
groups=()
while read -r id key; do
  key_of[$id]=$key
  groups+=("$key")
done < <(grep -o '{GroupId::[A-Za-z]*, "[a-z0-9_]*"' "$src/src/module/module_groups.cpp" |
  sed 's/{GroupId::\([A-Za-z]*\), "\([a-z0-9_]*\)"/\1 \2/')
((${#groups[@]})) || { echo "gen-completion-data: no groups found in module_groups.cpp" >&2; exit 2; }

# The write table: each {GroupId::X, ...} entry lists its keys as {"key", Kind::...}.
declare -A keys_of
current=
while read -r word; do
  case $word in
    GroupId::*) current=${key_of[${word#GroupId::}]-} ;;
    *) [[ -n $current ]] && keys_of[$current]+=" ${word}" ;;
  esac
done < <(grep -o 'GroupId::[A-Za-z]*\|{"[a-z0-9_]*", Kind::' "$src/src/cli/cli_set.cpp" |
  sed 's/{"\([a-z0-9_]*\)", Kind::/\1/')
((${#keys_of[@]})) || { echo "gen-completion-data: no writable keys found in cli_set.cpp" >&2; exit 2; }

data=$(
  echo "_lumetractl_groups=\"${groups[*]}\""
  echo "_lumetractl_set_keys()"
  echo "{"
  echo "    case \$1 in"
  for g in "${groups[@]}"; do
    [[ -n ${keys_of[$g]-} ]] && echo "        $g) echo \"${keys_of[$g]# }\" ;;"
  done
  echo "    esac"
  echo "}"
)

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
  echo "gen-completion-data: completion data current (${#groups[@]} groups, ${#keys_of[@]} writable)"
else
  printf '%s\n' "$new" >"$file"
fi
