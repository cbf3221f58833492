#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs everything into a temporary prefix; every installed program answers --version from
# there without LD_LIBRARY_PATH (its run path finds the installed library); checks the exported
# names, the man pages and the desktop entry; then builds the C example with the installed
# header, library and pkg-config file, and again through find_package(horix), and runs it
# against a test endpoint.
set -euo pipefail
build=$1 src=$2 endpoint=$3 libdir=$4 cc=$5 extra=${6:-} version=$7 programs=$8

work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
for f in include/horix.h include/horix_ptp_records.h "$libdir/pkgconfig/horix.pc" \
  "$libdir/cmake/horix/horixConfig.cmake" "$libdir/cmake/horix/horixConfigVersion.cmake" \
  share/bash-completion/completions/lumetractl share/doc/libhorix-dev/examples/horix_board_info.c; do
  [ -f "$prefix/$f" ] || { echo "install: $f missing"; exit 1; }
done
lib=$prefix/$libdir/libhorix.so.1.$version
[ -f "$lib" ] || { echo "install: $lib missing"; ls "$prefix/$libdir"; exit 1; }
[ -L "$prefix/$libdir/libhorix.so" ] || { echo "install: libhorix.so link missing"; exit 1; }
soname=$(readelf -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = libhorix.so.1 ] || { echo "install: SONAME is '$soname', not libhorix.so.1"; exit 1; }

# Every program, started from the prefix with no library path set: its own name and the
# project's version, status 0. No display is needed for it.
for p in $programs; do
  out=$(env -u LD_LIBRARY_PATH -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/$p" --version) ||
    { echo "install: $p --version failed"; exit 1; }
  [ "$out" = "$p $version" ] || { echo "install: $p --version said '$out', not '$p $version'"; exit 1; }
  # lumetrad's page is in section 8, the others' in 1.
  page=$prefix/share/man/man1/$p.1.gz
  [ "$p" != lumetrad ] || page=$prefix/share/man/man8/$p.8.gz
  [ -f "$page" ] || { echo "install: man page of $p missing"; exit 1; }
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "install: man page of $p: $warnings"; exit 1; }
  echo "install: $out"
done
# lumetrad's configuration under the prefix (in /etc only for the prefix /usr).
if [ -f "$prefix/bin/lumetrad" ] && [ ! -f "$prefix/etc/lumetra/lumetrad.toml" ]; then
  echo "install: lumetrad's configuration missing"
  exit 1
fi
if [ -f "$prefix/bin/lumetra" ]; then
  desktop-file-validate "$prefix/share/applications/lumetra.desktop"
  [ -f "$prefix/share/icons/hicolor/scalable/apps/lumetra.svg" ] || { echo "install: icon missing"; exit 1; }
fi

# Exactly the functions the header declares, and nothing else.
nm -D --defined-only "$lib" | awk '{print $NF}' | sort >"$work/exported"
grep -o '^HORIX_API int HORIX_[A-Za-z_]*' "$src/include/horix.h" | awk '{print $3}' | sort >"$work/declared"
if ! diff -u "$work/declared" "$work/exported"; then
  echo "install: exported symbols differ from the header's functions"
  exit 1
fi
count=$(wc -l <"$work/exported")
[ "$count" -eq 113 ] || { echo "install: $count exported names, not 113"; exit 1; }

export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
pcversion=$(pkg-config --modversion horix)
[ "$pcversion" = "$version" ] || { echo "install: horix.pc says $pcversion, not $version"; exit 1; }
# shellcheck disable=SC2046,SC2086
"$cc" -std=c99 -Wall -Werror $extra -o "$work/horix_board_info" "$src/examples/horix_board_info.c" \
  $(pkg-config --cflags --libs horix)

mkdir "$work/dev"
"$endpoint" "$work/dev/horixpci0" &
pid=$!
for _ in $(seq 1 200); do [ -S "$work/dev/horixpci0" ] && break; sleep 0.05; done

check_example() {
  HORIX_DEVICE_DIR="$work/dev" LD_LIBRARY_PATH="$prefix/$libdir" "$1" '\\.\horixpci0' >"$work/out.txt"
  cat "$work/out.txt"
  grep -q '^board \\\\.\\horixpci0, properties 0001 0002$' "$work/out.txt"
  grep -q '^PTP modules: 1$' "$work/out.txt"
  grep -q '^IP address: 072.082.088.048, DHCP: Yes$' "$work/out.txt"
  grep -q '^board time: 0002-003 04:05:06.007008$' "$work/out.txt"
  grep -q '^references: time HRX0, PPS HRX0, synchronised: Yes$' "$work/out.txt"
}
check_example "$work/horix_board_info"

# The same example built by CMake through the installed package config.
mkdir "$work/cmake-src"
cp "$src/examples/horix_board_info.c" "$work/cmake-src/"
cat >"$work/cmake-src/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(horix_user C)
find_package(horix 0.1 REQUIRED)
add_executable(board_info horix_board_info.c)
target_link_libraries(board_info PRIVATE horix::horix)
CMAKE
cmake -S "$work/cmake-src" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$extra" -DCMAKE_EXE_LINKER_FLAGS="$extra" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
check_example "$work/cmake-build/board_info"
echo "install: ok ($count functions exported; programs: $programs)"
