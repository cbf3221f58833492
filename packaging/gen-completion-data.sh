#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Writes the data part of lumetractl's bash completion (data/completion/lumetractl) from the
# sources: the groups, the keys each group's `set` takes and the words of their values, as the
# generator program built beside lumetractl prints them, and every subcommand and option, as
# lumetractl's own parser lists them (`lumetractl --list-options`). With --check it only tells
# whether the file is current (status 1 if not).
#   packaging/gen-completion-data.sh [--check] BUILD_DIR/src/cli/lumetractl_completion_data BUILD_DIR/src/cli/lumetractl
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
file=$src/data/completion/lumetractl
check=0
[[ ${1-} == --check ]] && { check=1; shift; }
generator=${1:?usage: gen-completion-data.sh [--check] PATH/TO/lumetractl_completion_data PATH/TO/lumetractl}
program=${2:?usage: gen-completion-data.sh [--check] PATH/TO/lumetractl_completion_data PATH/TO/lumetractl}

data=$("$generator")
groups=$(sed -n 's/^_lumetractl_groups="\(.*\)"$/\1/p' <<<"$data")
[[ -n $groups ]] || { echo "gen-completion-data: the generator printed no groups" >&2; exit 2; }
table=$("$program" --list-options)
[[ -n $table ]] || { echo "gen-completion-data: lumetractl listed no options" >&2; exit 2; }

# The parser's table as two case functions and the list of options that take a value.
options=$(awk -F'\t' '
  $2 == "command" { cmds[$1] = cmds[$1] (cmds[$1] == "" ? "" : " ") $3; if (!($1 in seen)) { order[n++] = $1; seen[$1] = 1 } }
  $2 == "value" || $2 == "flag" { opts[$1] = opts[$1] (opts[$1] == "" ? "" : " ") $3; if (!($1 in seen)) { order[n++] = $1; seen[$1] = 1 } }
  $2 == "value" { valued = valued (valued == "" ? "" : " ") $3 }
  END {
    print "_lumetractl_commands()\n{\n    case $1 in"
    for (i = 0; i < n; i++) if (order[i] in cmds) printf "        \"%s\") echo \"%s\" ;;\n", order[i], cmds[order[i]]
    print "    esac\n}\n_lumetractl_options()\n{\n    case $1 in"
    for (i = 0; i < n; i++) if (order[i] in opts) printf "        \"%s\") echo \"%s\" ;;\n", order[i], opts[order[i]]
    print "    esac\n}"
    printf "_lumetractl_valued=\" %s \"\n", valued
  }' <<<"$table")
data+=$'\n'"$options"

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
