#!/bin/sh
# Runs kxc at the length limits of its input.
#   drv-limits.sh arg <total> <source>
#       one -define argument, so that the lengths of all arguments sum to <total>
#   drv-limits.sh tmp <length> <folder> <source>
#       KXC_TMP names a new folder of <length> characters (with its trailing
#       slash) under <folder>
mode=$1 n=$2
shift 2
if [ "$mode" = arg ]; then
  src=$1
  x=$(( n - ${#src} - 10 ))
  exec kxc "-define=X=$(printf "%0${x}d" 0)" "$src"
fi
d=$1
src=$2
while [ $(( n - ${#d} - 1 )) -gt 250 ]; do d=$d/$(printf '%0200d' 0); done
d=$d/$(printf "%0$(( n - ${#d} - 2 ))d" 0)
mkdir -p "$d"
KXC_TMP=$d/ exec kxc "$src"
