#!/bin/sh
# SPDX-License-Identifier: MIT
# strip as Debian's dh_strip does it, for the packages (CPack strips the installed files with
# CMAKE_STRIP): besides the symbols, the .comment and .note sections (the compiler's
# identification) go, and a shared library keeps only what dynamic linking needs.
#   strip-like-debian.sh FILE
set -e
case $1 in
  *.so | *.so.*) exec strip --remove-section=.comment --remove-section=.note --strip-unneeded "$1" ;;
  *) exec strip --remove-section=.comment --remove-section=.note "$1" ;;
esac
