#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a temporary prefix and runs Debian's hardening-check (devscripts) on
# every installed program and the library: stack protector, fortified libc calls, read-only
# relocations, immediate binding and position independent executables. Control flow protection
# is not asked for: on Debian 12 even a program built with -fcf-protection fails that check, as
# the C run-time start files linked into every program do not carry the marking.
#   hardening_test.sh BUILD_DIR LIBDIR
set -euo pipefail
build=$1 libdir=$2
command -v hardening-check >/dev/null || { echo "hardening-check not found (scripts/deps.sh installs devscripts)" >&2; exit 1; }
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
files=("$prefix"/bin/* "$prefix/$libdir"/libhorix.so.*.*)
status=0
for f in "${files[@]}"; do
  [[ -f $f && ! -L $f ]] || continue
  if ! out=$(hardening-check --nocfprotection "$f" 2>&1); then
    echo "$out"
    status=1
  fi
done
((status == 0)) && echo "hardening-check: ${#files[@]} files hardened"
exit $status
