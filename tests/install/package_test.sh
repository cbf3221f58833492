#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages with CPack and checks them as a distribution would: each program in
# its own package with only its own dependencies, the library in the multiarch dir with an
# ldconfig trigger and no maintainer scripts calling ldconfig, the exporter's unit handled the
# way Debian's helpers handle one (its maintainer scripts run here against stand-ins for
# deb-systemd-helper, deb-systemd-invoke and systemctl), and lintian --pedantic clean except for
# the tags each package overrides with its reason. Then unpacks them into a temporary root and
# runs every program there with no library path set: the programs' run path finds the unpacked
# libhorix. Prints lintian's output and each package's size.
#   package_test.sh BUILD_DIR VERSION "PACKAGES" SOURCE_DIR
set -euo pipefail
build=$1 version=$2 expected=$3 src=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "package: $*" >&2
  exit 1
}

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log"
  fail "cpack failed"
}

arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
debs=()
for name in $expected; do
  deb=$work/out/${name}_${version}_$arch.deb
  [ -f "$deb" ] || { ls "$work/out"; fail "$name missing"; }
  [ "$(dpkg-deb -f "$deb" Package)" = "$name" ] || fail "$deb is not $name"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$name is not version $version"
  debs+=("$deb")
done
extra=$(find "$work/out" -maxdepth 1 -name '*.deb' | wc -l)
[ "$extra" -eq "${#debs[@]}" ] || { ls "$work/out"; fail "unexpected packages"; }

deb_of() { echo "$work/out/${1}_${version}_$arch.deb"; }
has() { [[ $expected == *"$1"* ]]; }
# The files of a package, without the leading "./".
contents() { dpkg-deb -c "$(deb_of "$1")" | awk '{print $6}' | sed 's|^\./||'; }
depends() { dpkg-deb -f "$(deb_of "$1")" Depends; }

# The library: in the multiarch dir, its shlibs line for later programs, the ldconfig trigger,
# and no maintainer script that calls ldconfig itself.
contents libhorix1 | grep -qx "usr/lib/$multiarch/libhorix.so.1.$version" ||
  { contents libhorix1; fail "libhorix1 does not hold usr/lib/$multiarch/libhorix.so.1.$version"; }
contents libhorix-dev | grep -qx "usr/lib/$multiarch/libhorix.so" || fail "libhorix-dev lacks the libhorix.so link"
contents libhorix-dev | grep -qx "usr/lib/$multiarch/pkgconfig/horix.pc" || fail "libhorix-dev lacks horix.pc"
dpkg-deb -e "$(deb_of libhorix1)" "$work/libctrl"
grep -qx "libhorix 1 libhorix1 (>= $version)" "$work/libctrl/shlibs" ||
  fail "libhorix1 has no shlibs line for libhorix.so.1"
grep -qx "activate-noawait ldconfig" "$work/libctrl/triggers" || fail "libhorix1 does not trigger ldconfig"
# Its symbols file names exactly the functions the library exports.
dpkg-deb -x "$(deb_of libhorix1)" "$work/libroot"
nm -D --defined-only "$work/libroot/usr/lib/$multiarch/libhorix.so.1.$version" | awk '{print $NF}' | sort >"$work/exported"
sed -n 's/^ \([A-Za-z_0-9]*\)@Base .*/\1/p' "$work/libctrl/symbols" | sort >"$work/symbols"
diff -u "$work/symbols" "$work/exported" || fail "libhorix1's symbols file does not name what the library exports"
for script in preinst postinst prerm postrm; do
  if [ -f "$work/libctrl/$script" ] && grep -q ldconfig "$work/libctrl/$script"; then
    cat "$work/libctrl/$script"
    fail "libhorix1's $script calls ldconfig (the trigger does)"
  fi
done

# Each program in its own package, with the dependencies of its own binaries: lumetractl without
# the exporter's libraries, the emulator apart from the tools.
for want in "libhorix1 (= $version)" "libc6 (>="; do
  [[ $(depends lumetra-tools) == *"$want"* ]] || fail "lumetra-tools Depends '$(depends lumetra-tools)' lacks '$want'"
done
[[ $(depends lumetra-tools) != *prometheus* && $(depends lumetra-tools) != *microhttpd* ]] ||
  fail "lumetra-tools depends on the exporter's libraries: $(depends lumetra-tools)"
contents lumetra-tools | grep -qx usr/bin/lumetractl || fail "lumetra-tools lacks lumetractl"
contents horix-sim | grep -qx usr/bin/horix-sim || fail "horix-sim lacks the emulator"
if contents lumetra-tools | grep -E 'horix-sim|lumetra-exporter|systemd/system'; then
  fail "lumetra-tools holds the emulator's or the exporter's files"
fi
# The horix group and device dir that grant access to the board sockets, created at installation.
for f in usr/lib/sysusers.d/horix.conf usr/lib/tmpfiles.d/horix.conf; do
  contents lumetra-tools | grep -qx "$f" || fail "lumetra-tools lacks $f"
done
dpkg-deb -I "$(deb_of lumetra-tools)" postinst | grep -q 'systemd-sysusers' ||
  fail "lumetra-tools does not create the horix group"

# The units' maintainer scripts (those in the control dir $ctrl), run against stand-ins that log
# their calls: every call the scripts make is written to calls.log. deb-systemd-helper's
# questions (was the unit installed and enabled before?) are answered yes when UNIT_ENABLED is
# set, as on the upgrade of an exporter the administrator enabled, and no otherwise.
mkdir "$work/fakebin"
for tool in deb-systemd-helper deb-systemd-invoke systemctl addgroup; do
  printf '#!/bin/sh\necho "%s $*" >>"%s"\n' "$tool" "$work/calls.log" >"$work/fakebin/$tool"
  chmod +x "$work/fakebin/$tool"
done
echo 'case $1 in debian-installed | --quiet) [ -n "${UNIT_ENABLED:-}" ] ;; esac' >>"$work/fakebin/deb-systemd-helper"
# getent knows the groups named in GROUPS_PRESENT, and only those.
printf '#!/bin/sh\n[ "$1" = group ] && case " ${GROUPS_PRESENT:-} " in *" $2 "*) exit 0 ;; esac\nexit 2\n' \
  >"$work/fakebin/getent"
chmod +x "$work/fakebin/getent"
# The scripts ask whether systemd runs (/run/systemd/system). Where a private mount namespace
# can be had, each runs in one with a fresh /run, once as under systemd and once not;
# elsewhere only as this machine is.
private_run() {
  unshare --user --map-root-user --mount sh -c \
    'mount -t tmpfs tmpfs /run && { [ "$0" = 0 ] || mkdir -p /run/systemd/system; } && exec "$@"' "$@"
}
if private_run 0 true 2>/dev/null; then
  systemd_states="0 1"
else
  systemd_states=$([ -d /run/systemd/system ] && echo 1 || echo 0)
  echo "package: no private mount namespace here: the unit's scripts run only with systemd=$systemd_states"
fi
# run SYSTEMD SCRIPT ARGS...: the calls the script made, one per line.
run() {
  local systemd=$1 script=$ctrl/$2
  shift 2
  : >"$work/calls.log"
  if [ "$systemd_states" = "0 1" ]; then
    PATH="$work/fakebin:$PATH" private_run "$systemd" sh -e "$script" "$@" || fail "$script $* failed"
  else
    PATH="$work/fakebin:$PATH" sh -e "$script" "$@" || fail "$script $* failed"
  fi
  cat "$work/calls.log"
}
expect() {  # expect WHAT CALLS PATTERN...: each pattern matches one of the calls
  local what=$1 calls=$2
  shift 2
  for pattern in "$@"; do
    grep -qx "$pattern" <<<"$calls" || { echo "$calls"; fail "$what: no call '$pattern'"; }
  done
}
refuse() {  # refuse WHAT CALLS PATTERN: no call matches
  if grep -x "$3" <<<"$2"; then fail "$1: unexpected call"; fi
}
if has lumetra-exporter; then
  [[ $(depends lumetra-exporter) == *"lumetra-tools (= $version)"* ]] ||
    fail "lumetra-exporter does not depend on lumetra-tools (the horix group): $(depends lumetra-exporter)"
  for f in usr/bin/lumetra-exporter usr/lib/systemd/system/lumetra-exporter.service \
    usr/share/lumetra/prometheus/horix.rules.yml; do
    contents lumetra-exporter | grep -qx "$f" || fail "lumetra-exporter lacks $f"
  done

  dpkg-deb -e "$(deb_of lumetra-exporter)" "$work/exctrl"
  ctrl=$work/exctrl
  unit=lumetra-exporter.service
  for systemd in $systemd_states; do
    # A first installation records the unit's symlinks for a later purge and enables nothing.
    calls=$(run "$systemd" postinst configure)
    expect "postinst configure" "$calls" "deb-systemd-helper update-state $unit"
    refuse "postinst configure" "$calls" "deb-systemd-helper enable.*"
    # An upgrade keeps the service running; a removal stops it and systemd forgets the unit.
    calls=$(run "$systemd" prerm upgrade "$version")
    refuse "prerm upgrade" "$calls" "deb-systemd-invoke stop.*"
    stopped=$(run "$systemd" prerm remove)
    removed=$(run "$systemd" postrm remove)
    upgraded=$(UNIT_ENABLED=1 run "$systemd" postinst configure "$version")
    expect "postinst upgrade" "$upgraded" "deb-systemd-helper enable $unit"
    if ((systemd)); then
      expect "prerm remove" "$stopped" "deb-systemd-invoke stop $unit"
      expect "postrm remove" "$removed" "systemctl --system daemon-reload"
      expect "postinst upgrade" "$upgraded" "systemctl --system daemon-reload" "deb-systemd-invoke restart $unit"
    else
      refuse "without systemd" "$stopped$removed$upgraded" "systemctl.*\|deb-systemd-invoke.*"
    fi
    # A purge removes the enablement, whoever made it, and starts or stops nothing.
    calls=$(run "$systemd" postrm purge)
    expect "postrm purge" "$calls" "deb-systemd-helper purge $unit"
    refuse "postrm purge" "$calls" "deb-systemd-invoke.*"
  done
  echo "package: the exporter's unit scripts behave as Debian's helpers' (systemd running: $systemd_states)"
fi

if has lumetrad; then
  for f in usr/bin/lumetrad usr/lib/systemd/system/lumetrad.socket usr/lib/systemd/system/lumetrad.service \
    usr/share/man/man8/lumetrad.8.gz etc/lumetra/lumetrad.toml; do
    contents lumetrad | grep -qx "$f" || fail "lumetrad lacks $f"
  done
  [[ $(depends lumetrad) == *"libhorix1 (= $version)"* && $(depends lumetrad) == *adduser* ]] ||
    fail "lumetrad Depends '$(depends lumetrad)' lacks libhorix1 or adduser (its postinst's addgroup)"
  dpkg-deb -e "$(deb_of lumetrad)" "$work/dctrl"
  grep -qx /etc/lumetra/lumetrad.toml "$work/dctrl/conffiles" || fail "lumetrad's configuration is no conffile"
  # The units as systemd reads them; the socket is the one clients look for.
  dpkg-deb -x "$(deb_of lumetrad)" "$work/droot"
  grep -qx 'ListenStream=/run/lumetra/lumetrad.sock' "$work/droot/usr/lib/systemd/system/lumetrad.socket" ||
    fail "lumetrad.socket does not listen on /run/lumetra/lumetrad.sock"
  if command -v systemd-analyze >/dev/null; then
    # Only the programs and man page missing from this machine may be named.
    verify=$(systemd-analyze verify "$work/droot/usr/lib/systemd/system/lumetrad.socket" \
      "$work/droot/usr/lib/systemd/system/lumetrad.service" 2>&1 |
      grep -v "/usr/bin/lumetrad is not executable\|man lumetrad(8)" || true)
    [ -z "$verify" ] || fail "systemd-analyze verify: $verify"
  fi

  ctrl=$work/dctrl
  for systemd in $systemd_states; do
    # A first installation (deb-systemd-helper takes a unit it never saw for enabled) creates the
    # missing groups only and enables the socket; under systemd it starts it, not the service.
    calls=$(UNIT_ENABLED=1 GROUPS_PRESENT=horix run "$systemd" postinst configure)
    expect "postinst configure" "$calls" "addgroup --system lumetra-admin" "deb-systemd-helper enable lumetrad.socket"
    refuse "postinst configure" "$calls" "addgroup .*horix\|.*lumetrad.service"
    # An upgrade after the administrator disabled the socket keeps it so and restarts a running
    # service, for the new program.
    upgraded=$(GROUPS_PRESENT="horix lumetra-admin" run "$systemd" postinst configure "$version")
    refuse "postinst upgrade" "$upgraded" "addgroup.*\|deb-systemd-helper enable.*"
    expect "postinst upgrade" "$upgraded" "deb-systemd-helper update-state lumetrad.socket"
    stopped=$(run "$systemd" prerm remove)
    if ((systemd)); then
      expect "postinst configure" "$calls" "deb-systemd-invoke start lumetrad.socket"
      expect "postinst upgrade" "$upgraded" "deb-systemd-invoke try-restart lumetrad.service"
      expect "prerm remove" "$stopped" "deb-systemd-invoke stop lumetrad.socket lumetrad.service"
    else
      refuse "without systemd" "$calls$upgraded$stopped" "systemctl.*\|deb-systemd-invoke.*"
    fi
    # A purge removes the enablement and leaves the groups.
    calls=$(run "$systemd" postrm purge)
    expect "postrm purge" "$calls" "deb-systemd-helper purge lumetrad.socket"
    refuse "postrm purge" "$calls" ".*group.*\|deb-systemd-invoke.*"
  done
  echo "package: lumetrad's scripts create the missing groups and handle its socket (systemd running: $systemd_states)"
fi

# lintian --pedantic, with the informational tags: every tag not overridden (with its reason, in
# the package's usr/share/lintian/overrides) fails; the output is shown either way. (With
# --show-overrides lintian would count the overridden tags as failures too.)
# One tag is taken out here instead: "userA" is no text but bytes of machine code that the spell
# check reads as a word, and whether a build has them depends on where it was built (its paths
# move the code), so an override of it would be mismatched in the other builds.
lintian --pedantic --display-info --tag-display-limit 0 "${debs[@]}" >"$work/lintian.log" 2>&1 || true
grep -v 'running with root privileges' "$work/lintian.log" || true
if grep -v 'running with root privileges' "$work/lintian.log" |
  grep -vE '^I: [a-z0-9.+-]+: spelling-error-in-binary userA users ' | grep -q .; then
  fail "lintian reports tags"
fi
echo "package: lintian --pedantic: no tag beyond the overrides"

root=$work/root
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$root"; done
ran=0
for program in "$root"/usr/bin/*; do
  name=$(basename "$program")
  out=$(env -u LD_LIBRARY_PATH -u DISPLAY -u WAYLAND_DISPLAY "$program" --version) || fail "$name --version failed"
  [ "$out" = "$name $version" ] || fail "$name --version said '$out'"
  echo "package: $out (from the unpacked packages)"
  ran=$((ran + 1))
done
[ -x "$root/usr/bin/lumetractl" ] && [ -x "$root/usr/bin/horix-sim" ] && [ "$ran" -ge 2 ] || fail "programs missing"
if has lumetrad; then
  env -u LD_LIBRARY_PATH "$root/usr/bin/lumetrad" --help | grep -q -- '--socket' || fail "lumetrad --help failed"
fi

for deb in "${debs[@]}"; do
  printf 'package: %-36s %8d bytes, installed %5d KiB\n' "$(basename "$deb")" "$(stat -c %s "$deb")" \
    "$(dpkg-deb -f "$deb" Installed-Size)"
done
echo "package: ok"
