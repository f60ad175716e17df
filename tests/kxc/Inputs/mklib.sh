#!/bin/sh
# Makes a system directory for a driver test: the real kxcprm, kxctil,
# kxcppfrt and message catalogue, and the stand-in phase program under the
# names of the phases; plus an empty temporary directory.
#   mklib.sh <dir>  ->  <dir>/lib, <dir>/tmp
set -e
dir=$1
rm -rf "$dir"
mkdir -p "$dir/lib" "$dir/tmp"
for p in kxcprm kxctil kxcppfrt zemgen vorlint kxcerr.msg kxcerr.off; do
  ln -s "$KX_BIN/$p" "$dir/lib/$p"
done
for p in kxcfrt borvelkx; do
  ln -s "$KX_TESTBIN/kxtest_phase" "$dir/lib/$p"
done
