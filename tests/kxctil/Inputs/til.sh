#!/bin/sh
# Writes the argument-vector file that the driver gives kxctil for a source:
#   til.sh <out.til> <.cmn name> <completion word>
# ([0] program, [1] .cmn, [2] completion word, [3] banner, [4] copyright
# with blanks as '_', [5] a blank).
printf '6\nkxctil\n%s\n%s\nKX_SERIES\nCopyright\n \n' "$2" "$3" > "$1"
