#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The frozen ABI of libhorix: its records and functions as abigail-tools see them, kept in
# src/lib/abi/<SONAME>.abi.
#
#     scripts/libhorix-abi.sh check LIBRARY       # the test horix_abi: any change fails
#     scripts/libhorix-abi.sh renew [BUILD_DIR]   # rewrites the baseline (default build/main)
#
# check fails on every difference between the library and the baseline of its SONAME: a record
# that grew or shrank, a member that moved or changed type, a function removed, changed or
# added. Programs built against libhorix.so.1 pass its records by pointer, so any change of a
# record breaks them all.
#
# renew is only for a deliberate new library version. A change that breaks the ABI raises
# HORIX_SOVERSION in src/lib/CMakeLists.txt first; renew then writes the new SONAME's baseline
# beside the old one (which goes once that version is no longer made). A compatible addition (a
# new record with its own get/set pair) keeps the SONAME and renews its baseline, so that the
# addition is frozen too. Never renew to let a changed record through.
#
# Both sides are written the same way: only what the library exports, with nothing of the
# machine that built it (no paths, source locations or architecture).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

die() {
  echo "libhorix-abi: $*" >&2
  exit 1
}

command -v abidw >/dev/null && command -v abidiff >/dev/null ||
  die "abidw and abidiff missing (Debian package abigail-tools; scripts/deps.sh installs it)"

# The library's ABI on standard output; its SONAME in the variable soname.
dump() {
  local lib=$1
  [ -f "$lib" ] || die "$lib missing"
  [[ $(readelf -S "$lib") == *.debug_info* ]] || die "$lib has no debug information"
  soname=$(readelf -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
  [ -n "$soname" ] || die "$lib has no SONAME"
  abidw --exported-interfaces-only --drop-undefined-syms --no-corpus-path --no-comp-dir-path \
    --no-show-locs --no-architecture --no-elf-needed --type-id-style hash "$lib" |
    # A translation unit by its file name: where the build dir lies (or ccache's relative
    # paths) stays out.
    sed "s|\(<abi-instr [^>]* path='\)[^']*/\([^'/]*'\)|\1\2|"
}

case ${1:-} in
  check)
    [ $# -eq 2 ] || die "usage: libhorix-abi.sh check LIBRARY"
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    dump "$2" >"$work/built.abi"
    baseline=$root/src/lib/abi/$soname.abi
    [ -f "$baseline" ] || die "no baseline for $soname ($baseline): a new SONAME needs 'scripts/libhorix-abi.sh renew'"
    status=0
    abidiff --no-default-suppression "$baseline" "$work/built.abi" >"$work/report" || status=$?
    if ((status == 0)); then
      echo "libhorix-abi: $soname matches src/lib/abi/$soname.abi"
      exit 0
    fi
    cat "$work/report"
    if ((status & 3)); then die "abidiff could not compare (status $status)"; fi
    if ((status & 8)); then
      echo "libhorix-abi: $soname changed incompatibly: programs built against it would break."
    else
      echo "libhorix-abi: $soname changed: a record or function is not as frozen in src/lib/abi/$soname.abi."
    fi
    echo "libhorix-abi: put a new field in a new record with its own get/set pair and renew the baseline,"
    echo "libhorix-abi: or raise HORIX_SOVERSION for a new library version (scripts/libhorix-abi.sh renew)."
    exit 1
    ;;
  renew)
    [ $# -le 2 ] || die "usage: libhorix-abi.sh renew [BUILD_DIR]"
    build=${2:-$root/build/main}
    lib=$(readlink -f "$build/src/lib/libhorix.so") || die "$build/src/lib/libhorix.so missing: build the target horix first"
    mkdir -p "$root/src/lib/abi"
    dump "$lib" >"$root/src/lib/abi/new.abi"
    mv "$root/src/lib/abi/new.abi" "$root/src/lib/abi/$soname.abi"
    echo "libhorix-abi: wrote src/lib/abi/$soname.abi from $lib"
    ;;
  *)
    die "usage: libhorix-abi.sh check LIBRARY | renew [BUILD_DIR]"
    ;;
esac
