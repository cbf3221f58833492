#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages with CPack, has lintian check them (no errors), unpacks them into a
# temporary root and runs every program there, with no library path set: the programs' run path
# ($ORIGIN/../lib) finds the unpacked libhorix. Prints each package's size.
set -euo pipefail
build=$1 version=$2 expected=$3 src=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || {
  cat "$work/cpack.log"
  echo "package: cpack failed"
  exit 1
}

debs=()
for name in $expected; do
  deb=$work/out/${name}_${version}_$(dpkg --print-architecture).deb
  [ -f "$deb" ] || { echo "package: $name missing"; ls "$work/out"; exit 1; }
  [ "$(dpkg-deb -f "$deb" Package)" = "$name" ] || { echo "package: $deb is not $name"; exit 1; }
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || { echo "package: $name is not version $version"; exit 1; }
  debs+=("$deb")
done
extra=$(find "$work/out" -maxdepth 1 -name '*.deb' | wc -l)
[ "$extra" -eq "${#debs[@]}" ] || { echo "package: unexpected packages"; ls "$work/out"; exit 1; }

# Dependencies come from the binaries: the C library and libhorix1 for the programs, and the
# library tells later programs which package it is in.
deps=$(dpkg-deb -f "$work/out/lumetra-tools_${version}_"*.deb Depends)
for want in "libhorix1 (= $version)" "libc6 (>="; do
  [[ $deps == *"$want"* ]] || { echo "package: lumetra-tools Depends '$deps' lacks '$want'"; exit 1; }
done
dpkg-deb -e "$work/out/libhorix1_${version}_"*.deb "$work/libctrl"
grep -qx "libhorix 1 libhorix1 (>= $version)" "$work/libctrl/shlibs" ||
  { echo "package: libhorix1 has no shlibs line for libhorix.so.1"; exit 1; }
grep -qx "activate-noawait ldconfig" "$work/libctrl/triggers" ||
  { echo "package: libhorix1 does not trigger ldconfig"; exit 1; }

# lintian: warnings are shown, errors fail the test.
lintian_ok=1
lintian --fail-on error --tag-display-limit 0 "${debs[@]}" >"$work/lintian.log" 2>&1 || lintian_ok=0
grep -v 'running with root privileges' "$work/lintian.log" || true
((lintian_ok)) || { echo "package: lintian reports errors"; exit 1; }

root=$work/root
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$root"; done
ran=0
for program in "$root"/usr/bin/*; do
  name=$(basename "$program")
  out=$(env -u LD_LIBRARY_PATH -u DISPLAY -u WAYLAND_DISPLAY "$program" --version) ||
    { echo "package: $name --version failed"; exit 1; }
  [ "$out" = "$name $version" ] || { echo "package: $name --version said '$out'"; exit 1; }
  echo "package: $out (from the unpacked packages)"
  ran=$((ran + 1))
done
[ -x "$root/usr/bin/lumetractl" ] && [ "$ran" -ge 2 ] || { echo "package: programs missing"; exit 1; }
if [ -f "$src/contrib/systemd/lumetra-exporter.service" ]; then
  [ -f "$root/usr/lib/systemd/system/lumetra-exporter.service" ] || { echo "package: exporter unit missing"; exit 1; }
fi
# The horix group and device dir that grant access to the board sockets, and the script that
# creates them at installation.
for f in usr/lib/sysusers.d/horix.conf usr/lib/tmpfiles.d/horix.conf; do
  [ -f "$root/$f" ] || { echo "package: $f missing"; exit 1; }
done
dpkg-deb -I "$work/out/lumetra-tools_${version}_"*.deb postinst | grep -q 'systemd-sysusers' ||
  { echo "package: lumetra-tools does not create the horix group"; exit 1; }
if [ -f "$src/contrib/prometheus/horix.rules.yml" ]; then
  [ -f "$root/usr/share/lumetra/prometheus/horix.rules.yml" ] || { echo "package: alert rules missing"; exit 1; }
fi

for deb in "${debs[@]}"; do
  printf 'package: %-36s %8d bytes, installed %5d KiB\n' "$(basename "$deb")" "$(stat -c %s "$deb")" \
    "$(dpkg-deb -f "$deb" Installed-Size)"
done
echo "package: ok"
