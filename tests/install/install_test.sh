#!/usr/bin/env bash
# Installs libhorix into a temporary prefix, checks the exported names, then builds the C example
# with the installed header, library and pkg-config file and runs it against a test endpoint.
set -euo pipefail
build=$1 src=$2 endpoint=$3 libdir=$4 cc=$5 extra=${6:-}

work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" --component horix >/dev/null
for f in include/horix.h include/horix_ptp_records.h "$libdir/pkgconfig/horix.pc"; do
  [ -f "$prefix/$f" ] || { echo "install: $f missing"; exit 1; }
done
lib=$(ls "$prefix/$libdir"/libhorix.so.* | head -n 1)
[ -L "$prefix/$libdir/libhorix.so" ] || { echo "install: libhorix.so link missing"; exit 1; }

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
# shellcheck disable=SC2046,SC2086
"$cc" -std=c99 -Wall -Werror $extra -o "$work/horix_board_info" "$src/examples/horix_board_info.c" \
  $(pkg-config --cflags --libs horix)

mkdir "$work/dev"
"$endpoint" "$work/dev/horixpci0" &
pid=$!
for _ in $(seq 1 200); do [ -S "$work/dev/horixpci0" ] && break; sleep 0.05; done

HORIX_DEVICE_DIR="$work/dev" LD_LIBRARY_PATH="$prefix/$libdir" "$work/horix_board_info" '\\.\horixpci0' \
  >"$work/out.txt"
cat "$work/out.txt"
grep -q '^board \\\\.\\horixpci0, properties 0001 0002$' "$work/out.txt"
grep -q '^PTP modules: 1$' "$work/out.txt"
grep -q '^IP address: 072.082.088.048, DHCP: Yes$' "$work/out.txt"
grep -q '^board time: 0002-003 04:05:06.007008$' "$work/out.txt"
grep -q '^references: time HRX0, PPS HRX0, synchronised: Yes$' "$work/out.txt"
echo "install: ok ($count functions exported)"
