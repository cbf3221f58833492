#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# contrib/ansible/apply-settings.yml with Debian's ansible-core against localhost and
# horix-sim: check mode reports a change and writes nothing, the first run changes the module,
# the second changes nothing. Exits 77 (skipped) only where ansible-playbook is missing.
#   ansible_test.sh SOURCE_DIR LUMETRACTL HORIX_SIM
set -euo pipefail
src=$1 ctl=$2 sim=$3
command -v ansible-playbook >/dev/null || { echo "ansible-playbook is not installed: skipped"; exit 77; }

work=$(mktemp -d)
simpid=
cleanup() {
  [[ -n $simpid ]] && kill "$simpid" 2>/dev/null && wait "$simpid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/dev"
"$sim" --dir "$work/dev" --no-pacing >"$work/sim.out" 2>"$work/sim.err" &
simpid=$!
# The emulator is up once its control socket is there (bounded: 20 s).
for _ in $(seq 200); do
  [[ -S $work/dev/horix-sim.ctl ]] && break
  kill -0 "$simpid" 2>/dev/null || { cat "$work/sim.err"; exit 1; }
  sleep 0.1
done
[[ -S $work/dev/horix-sim.ctl ]] || { echo "horix-sim did not start"; exit 1; }

cat >"$work/site.toml" <<'TOML'
version = 1
[unit]
priority1 = 42
[pps]
pps_enable = false
TOML

export HOME=$work ANSIBLE_LOCAL_TEMP=$work/tmp ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0
export ANSIBLE_PYTHON_INTERPRETER=/usr/bin/python3
play() {
  ansible-playbook -i localhost, -c local "$src/contrib/ansible/apply-settings.yml" \
    -e "lumetractl=$ctl settings_file=$work/site.toml lumetra_hosts=localhost" \
    -e "{\"lumetra_environment\": {\"HORIX_DEVICE_DIR\": \"$work/dev\"}}" "$@" >"$work/play.out" 2>&1 \
    || { cat "$work/play.out"; echo "ansible-playbook failed"; exit 1; }
  sed -n 's/^localhost *:.* changed=\([0-9]*\).*/\1/p' "$work/play.out"
}
differs() { HORIX_DEVICE_DIR=$work/dev "$ctl" --board 0 config diff "$work/site.toml" >/dev/null; }
failures=0
expect() {  # what, got, want
  if [[ $2 != "$3" ]]; then echo "ansible: $1: got '$2', want '$3'"; cat "$work/play.out"; failures=$((failures + 1)); fi
}

expect "check mode reports a change" "$(play --check)" 1
set +e; differs; status=$?; set -e
expect "check mode writes nothing (diff status)" "$status" 1
expect "the first run changes the module" "$(play)" 2
set +e; differs; status=$?; set -e
expect "the module holds the file (diff status)" "$status" 0
expect "the second run changes nothing" "$(play)" 0
expect "check mode then reports nothing" "$(play --check)" 0

((failures == 0)) || exit 1
echo "ansible: ok"
