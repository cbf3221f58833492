#!/usr/bin/env bash
# Puts the licence identifier "SPDX-License-Identifier: MIT" on the first line (after a shebang
# or an editor's -*- mode line) of every tracked source file that lacks it: "//" in C++, "/* */"
# in C and the public C headers (which C89 compilers read), "#" in scripts and CMake.
# Fuzz corpora and other data are left alone. Running it again changes nothing.
#   scripts/spdx.sh [--check]   (--check: only list the files that lack it; status 1 if any)
set -euo pipefail
cd "$(dirname "$0")/.."
tag="SPDX-License-Identifier: MIT"
check=0
[[ ${1-} == --check ]] && check=1

missing=0
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
while IFS= read -r -d '' f; do
  case $f in
    */corpus/* | */regressions/*) continue ;;
    *.c | include/*.h) mark="/* $tag */" ;;
    *.cpp | *.h | *.h.in) mark="// $tag" ;;
    *.sh | *.cmake | *.cmake.in | CMakeLists.txt | */CMakeLists.txt | .ci/run | data/completion/lumetractl) mark="# $tag" ;;
    *) continue ;;
  esac
  [[ -f $f && ! -L $f ]] || continue
  first=$(head -n 1 "$f")
  if [[ $first == '#!'* || $first == *'-*-'*'-*-'* ]]; then
    [[ $(sed -n 2p "$f") == *"$tag"* ]] && continue
    { printf '%s\n%s\n' "$first" "$mark"; tail -n +2 "$f"; } >"$tmp"
  else
    [[ $first == *"$tag"* ]] && continue
    { printf '%s\n' "$mark"; cat "$f"; } >"$tmp"
  fi
  missing=$((missing + 1))
  if ((check)); then
    echo "$f"
  else
    cat "$tmp" >"$f"  # in place, so the file keeps its mode
  fi
done < <(git ls-files -z)

if ((check)); then
  ((missing == 0)) || { echo "spdx: $missing files lack the identifier" >&2; exit 1; }
else
  echo "spdx: identifier added to $missing files"
fi
