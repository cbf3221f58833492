#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# contrib/ansible/apply-settings.yml with Debian's ansible-core against two emulated modules
# (two hosts on localhost, instances 0 and 1 of one horix-sim board): a site file plus per-host
# values; check mode reports a change per host, shows the differences under --diff and writes
# nothing; a run one host at a time changes each once, with the MAC password from a variable;
# a second run changes nothing; a site file with another module's unit keys is refused.
# Exits 77 (skipped) only where ansible-playbook is missing.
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
HORIX_SIM_MAC_PASSWORD='pa$$ w0rd' "$sim" --dir "$work/dev" --instances 2 --no-pacing >"$work/sim.out" 2>"$work/sim.err" &
simpid=$!
# The emulator is up once its control socket is there (bounded: 20 s).
for _ in $(seq 200); do
  [[ -S $work/dev/horix-sim.ctl ]] && break
  kill -0 "$simpid" 2>/dev/null || { cat "$work/sim.err"; exit 1; }
  sleep 0.1
done
[[ -S $work/dev/horix-sim.ctl ]] || { echo "horix-sim did not start"; exit 1; }

export HORIX_DEVICE_DIR=$work/dev
lum() { "$ctl" --settle-ms 0 --board 0 --instance "$@"; }
failures=0
fail() { echo "ansible: $*"; failures=$((failures + 1)); }

# The site's values, saved from the second module once it holds them.
lum 1 set unit priority1=42 >/dev/null
lum 1 set pps pps_enable=no >/dev/null
lum 1 config save --site "$work/site.toml" >/dev/null
lum 1 config save "$work/whole.toml" >/dev/null

cat >"$work/hosts.yml" <<YAML
all:
  vars:
    ansible_connection: local
    ansible_python_interpreter: /usr/bin/python3
    lumetractl: $ctl
    lumetra_environment: {HORIX_DEVICE_DIR: "$work/dev"}
  hosts:
    gm1:
      lumetractl_connection: ["--settle-ms", "0", "--board", "0", "--instance", "0"]
      lumetra_unit_settings:
        module_info: {name: "gm-1", location: "Hall \"9\""}
        ethernet: {mac_address: "02:00:00:00:00:01", dhcp_enabled: false}
    gm2:
      lumetractl_connection: ["--settle-ms", "0", "--board", "0", "--instance", "1"]
      lumetra_unit_settings:
        module_info: {name: "gm-2"}
YAML

# The host's temporary files (the playbook's private folder among them) go to $work/host.
mkdir "$work/host"
export TMPDIR=$work/host HOME=$work ANSIBLE_LOCAL_TEMP=$work/tmp ANSIBLE_REMOTE_TEMP=$work/host/ansible \
  ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=0
play() {  # site file, then ansible-playbook options; the output in $work/play.out
  local site=$1
  shift
  ansible-playbook -i "$work/hosts.yml" "$src/contrib/ansible/apply-settings.yml" \
    -e "lumetra_site_file=$site" "$@" >"$work/play.out" 2>&1
}
changed() { sed -n "s/^$1 *:.* changed=\([0-9]*\).*/\1/p" "$work/play.out"; }
failed() { sed -n "s/^$1 *:.* failed=\([0-9]*\).*/\1/p" "$work/play.out"; }
expect() {  # what, got, want
  if [[ $2 != "$3" ]]; then fail "$1: got '$2', want '$3'"; cat "$work/play.out"; fi
}
holds() {  # instance: the module's diff status against its files
  local files=("$work/site.toml")
  set +e
  lum "$1" config diff "${files[@]}" >/dev/null 2>&1
  local status=$?
  set -e
  echo "$status"
}
value() { lum "$1" --json show "$2" | python3 -c "import json,sys; print(json.load(sys.stdin)['$2']['$3'])"; }

# Check mode with --diff: each host would change, the differences are shown, nothing is written.
play "$work/site.toml" --check --diff || { cat "$work/play.out"; fail "check mode failed"; }
expect "check mode: gm1 changed" "$(changed gm1)" 1
expect "check mode: gm2 changed" "$(changed gm2)" 1
for line in "unit.priority1: 100 -> 42" "pps.pps_enable: True -> False" "module_info.name: Horix PTP -> gm-1 (unit key)" \
            "ethernet.mac_address: 00:1b:2c:3d:4e:50 -> 02:00:00:00:00:01 (unit key)" "module_info.name: Horix PTP"; do
  grep -qF -- "$line" "$work/play.out" || { fail "--diff does not show '$line'"; cat "$work/play.out"; }
done
expect "check mode writes nothing (gm1 diff status)" "$(holds 0)" 1
expect "check mode writes nothing (gm1 name)" "$(value 0 module_info name)" "Horix PTP"

# One host at a time, the MAC password from a variable.
play "$work/site.toml" -e lumetra_serial=1 -e '{"lumetra_mac_password": "pa$$ w0rd"}' -v \
  || { cat "$work/play.out"; fail "the run failed"; }
expect "the run: gm1 changed once" "$(changed gm1)" 1
expect "the run: gm2 changed once" "$(changed gm2)" 1
expect "one host at a time: two batches" "$(grep -c '^TASK \[Compare the module with the settings files\]' "$work/play.out")" 2
grep -qF 'pa$$ w0rd' "$work/play.out" && fail "the MAC password shows in the output"
expect "gm1 holds the site file" "$(holds 0)" 0
expect "gm1's name" "$(value 0 module_info name)" gm-1
expect "gm1's location" "$(value 0 module_info location)" 'Hall "9"'
expect "gm1's MAC address" "$(value 0 ethernet mac_address)" 02:00:00:00:00:01
expect "gm2's name" "$(value 1 module_info name)" gm-2
expect "gm2 keeps its own address" "$(value 1 ethernet ip_address)" 192.168.1.11
compgen -G "$work/host/*.lumetra" >/dev/null && fail "settings files left behind: $(ls "$work/host")"

# Again: nothing to do, in either mode.
play "$work/site.toml" -e '{"lumetra_mac_password": "pa$$ w0rd"}' || { cat "$work/play.out"; fail "the second run failed"; }
expect "the second run: gm1" "$(changed gm1)" 0
expect "the second run: gm2" "$(changed gm2)" 0
play "$work/site.toml" --check || { cat "$work/play.out"; fail "check mode failed"; }
expect "check mode then: gm1" "$(changed gm1)" 0

# A file saved without --site carries the second module's identity and address: refused for
# the first host, which keeps its own.
set +e
play "$work/whole.toml" -e '{"lumetra_mac_password": "pa$$ w0rd"}'
set -e
expect "another module's unit keys: gm1 fails" "$(failed gm1)" 1
grep -qF "whole.toml gives unit keys of another module (unit.identity, ethernet.ip_address): save the site file with" \
  "$work/play.out" || { fail "the refusal does not name the keys"; cat "$work/play.out"; }
expect "gm1 keeps its identity" "$(value 0 unit identity)" 00:1b:2c:ff:fe:3d:4e:50
expect "gm1 keeps its address" "$(value 0 ethernet ip_address)" 192.168.1.10

((failures == 0)) || exit 1
echo "ansible: ok"
