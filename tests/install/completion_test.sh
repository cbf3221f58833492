#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# lumetractl's bash completion and manual page against the parser's own table: the generated
# data is current, completing a table of command lines offers what the parser takes there,
# every subcommand and option the parser lists, and every group and settable key, is offered by
# the completion and named in the manual page, and "--opt=value" and "key=value" complete whatever COMP_WORDBREAKS holds.
#   completion_test.sh SOURCE_DIR lumetractl_completion_data lumetractl
set -euo pipefail
src=$1
program=$3

"$src/packaging/gen-completion-data.sh" --check "$2" "$program"

# shellcheck source=/dev/null
source "$src/data/completion/lumetractl"
compopt() { :; }  # only meaningful inside a real completion

# Completes the line as typed (the cursor at its end); prints the offers.
complete_line() {
  COMP_LINE=$1
  COMP_POINT=${#1}
  read -r -a COMP_WORDS <<<"$1"
  [[ $1 == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _lumetractl
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

failures=0
fail() { echo "$1"; failures=$((failures + 1)); }

# command line | exactly these offers (COMP_WORDBREAKS without '=': whole words)
COMP_WORDBREAKS=$' \t\n"\'><;|&('
while IFS='|' read -r line want; do
  got=$(complete_line "$line")
  [[ $got == "$want" ]] || fail "completion: '$line' offers '$got', not '$want'"
done <<'CASES'
lumetractl |ack analyze board bridge config events ports record reinit reset save set show watch
lumetractl --serial /dev/ttyUSB0 record --d|--direct --duration
lumetractl an|analyze
lumetractl --board 0 s|save set show
lumetractl --serial /dev/ttyUSB0 --json wa|watch
lumetractl --bo|--board
lumetractl --board 0 show gr|grandmaster
lumetractl --board 0 show port_|port_settings port_state
lumetractl --board=0 show port_|port_settings port_state
lumetractl --board=0 --json set t|tod
lumetractl --board 0 set |clock_settings ethernet module_info port_settings port_state pps tod unit
lumetractl --board 0 set ethernet ip|ip_address=
lumetractl --board 0 set ethernet ip_address=10.0.0.5 mac|mac_address=
lumetractl --board 0 set tod |tod_enable= tod_timescale=
lumetractl --board 0 set tod tod_timescale=|tod_timescale=GPS tod_timescale=LOCAL tod_timescale=TAI tod_timescale=UTC
lumetractl --board 0 set tod tod_timescale=L|tod_timescale=LOCAL
lumetractl --board 0 set port_settings delay_mechanism=|delay_mechanism=Disabled delay_mechanism=E2E delay_mechanism=P2P
lumetractl --board 0 set pps pps_enable=|pps_enable=no pps_enable=yes
lumetractl --board 0 set grandmaster |
lumetractl --board 0 reset |cold factory hot
lumetractl --board 0 reset cold |
lumetractl --board 0 board re|refs reset
lumetractl --board 0 board refs |add remove
lumetractl --board 0 board events --|--accept-bad-checksum --board --count --direct --follow --help --host --instance --json --serial --settle-ms --timeout --version
lumetractl --board 0 board update --t|--timeout
lumetractl --board 0 watch --i|--instance --interval
lumetractl events --|--accept-bad-checksum --board --count --direct --duration --help --host --instance --json --serial --settle-ms --timeout --values --version
lumetractl --board 0 --instance |
lumetractl --settle-ms 5 board st|status
lumetractl --board 0 config |apply diff save
lumetractl --board 0 config apply site.toml --d|--direct --dry-run
CASES

# File names where the parser takes a file: the settings files of config, the recording of
# record --csv and analyze, the images of board update.
files=$(mktemp -d)
trap 'rm -rf "$files"' EXIT
mkdir "$files/sub"
touch "$files/site.toml" "$files/unit.toml" "$files/trend.csv"
cd "$files"
COMP_WORDBREAKS=$' \t\n"\'><;|&('
while IFS='|' read -r line want; do
  got=$(complete_line "$line")
  [[ $got == "$want" ]] || fail "file completion: '$line' offers '$got', not '$want'"
done <<'CASES'
lumetractl --board 0 config save |site.toml sub trend.csv unit.toml
lumetractl --board 0 config save --site u|unit.toml
lumetractl --board 0 config save unit.toml |
lumetractl --board 0 config diff s|site.toml sub
lumetractl --board 0 config apply site.toml u|unit.toml
lumetractl --board 0 config apply --dry-run site.toml unit.toml t|trend.csv
lumetractl --serial /dev/ttyUSB0 record --csv t|trend.csv
lumetractl --serial /dev/ttyUSB0 record --interval 1 --csv |site.toml sub trend.csv unit.toml
lumetractl --serial /dev/ttyUSB0 record --csv=t|--csv=trend.csv
lumetractl analyze t|trend.csv
lumetractl --board 0 board update site.toml u|unit.toml
lumetractl --board 0 board update site.toml unit.toml |
CASES
COMP_WORDBREAKS=$' \t\n"\'><=;|&(:'
got=$(complete_line "lumetractl --serial /dev/ttyUSB0 record --csv=t")
[[ $got == trend.csv ]] || fail "file completion (= breaks words): 'record --csv=t' offers '$got', not 'trend.csv'"
cd - >/dev/null
# Where it has nothing to offer, bash's default completion (file names) takes over.
[[ $(complete -p lumetractl) == *"-o default"* ]] || fail "completion: no fallback to default completion (complete -o default)"

# With bash's default word breaks readline replaces only what follows the '='.
COMP_WORDBREAKS=$' \t\n"\'><=;|&(:'
while IFS='|' read -r line want; do
  got=$(complete_line "$line")
  [[ $got == "$want" ]] || fail "completion (= breaks words): '$line' offers '$got', not '$want'"
done <<'CASES'
lumetractl --board 0 set tod tod_timescale=L|LOCAL
lumetractl --board 0 set pps pps_enable=|no yes
lumetractl --board=0 show gr|grandmaster
CASES

# Every subcommand and option of the parser: offered where it belongs, named in the manual page.
man=$src/docs/man/lumetractl.1
while IFS=$'\t' read -r path kind name; do
  case $kind in
    command)
      got=" $(complete_line "lumetractl ${path:+$path }") "
      [[ $got == *" $name "* ]] || fail "completion: 'lumetractl $path' does not offer the subcommand $name"
      grep -q -- "$name" "$man" || fail "manual page: no subcommand $path $name" ;;
    value | flag)
      [[ $name == --help || $name == -h || $name == --version ]] && continue
      got=" $(complete_line "lumetractl ${path:+$path }-") "
      [[ $got == *" $name "* ]] || fail "completion: 'lumetractl $path -' does not offer $name"
      grep -q -- "${name//-/\\\\-}" "$man" || fail "manual page: no option $name (${path:-the program})" ;;
  esac
done < <("$program" --list-options)

# Every group and every key `set` takes, as the group description has them, named in the manual
# page too: a new field is not done until the page tells of it.
for group in $_lumetractl_groups; do
  grep -qw -- "$group" "$man" || fail "manual page: no group $group"
  for key in $(_lumetractl_set_keys "$group"); do
    grep -qw -- "$key" "$man" || fail "manual page: no key $group.$key"
  done
done

((failures == 0)) || exit 1
echo "completion: ok"
