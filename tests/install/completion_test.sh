#!/usr/bin/env bash
# lumetractl's bash completion: the generated data is current with the sources, and completing
# a table of command lines offers what the parser takes there.
set -euo pipefail
src=$1

"$src/packaging/gen-completion-data.sh" --check "$2"

# shellcheck source=/dev/null
source "$src/data/completion/lumetractl"
compopt() { :; }  # only meaningful inside a real completion

# Completes the words as typed (the last one is being completed); prints the offers.
complete_line() {
  read -r -a COMP_WORDS <<<"$1"
  [[ $1 == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _lumetractl
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

failures=0
# command line | exactly these offers
while IFS='|' read -r line want; do
  got=$(complete_line "$line")
  if [[ $got != "$want" ]]; then
    echo "completion: '$line' offers '$got', not '$want'"
    failures=$((failures + 1))
  fi
done <<'CASES'
lumetractl |ack analyze board ports record reinit reset save set show watch
lumetractl --serial /dev/ttyUSB0 record --|--csv --duration --help --interval
lumetractl an|analyze
lumetractl --board 0 s|save set show
lumetractl --serial /dev/ttyUSB0 --json wa|watch
lumetractl --bo|--board
lumetractl --board 0 show gr|grandmaster
lumetractl --board 0 show port_|port_settings port_state
lumetractl --board 0 set |clock_settings ethernet module_info port_settings port_state pps tod unit
lumetractl --board 0 set ethernet ip|ip_address=
lumetractl --board 0 set ethernet ip_address=10.0.0.5 mac|mac_address=
lumetractl --board 0 set tod |tod_enable= tod_timescale=
lumetractl --board 0 set grandmaster |
lumetractl --board 0 reset |cold factory hot
lumetractl --board 0 reset cold |
lumetractl --board 0 board re|refs reset
lumetractl --board 0 board refs |add remove
lumetractl --board 0 board events -|--follow
lumetractl --board 0 --instance |
CASES

((failures == 0)) || exit 1
echo "completion: ok"
