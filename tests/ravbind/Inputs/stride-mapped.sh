#!/bin/sh
# stride-mapped.sh NAME SEC SIZE VAL [MAP STAMP]: assembles NAME.obj from
# stride-mapped.src, one data piece of section SEC, SIZE bytes (hex) of VAL
# (hex) with the label lNAME, compiled against the map MAP when given.
d=$(dirname "$0")
sh "$d/mapsrc.sh" "$d/stride-mapped.src" "$5" "$6" > "$1.src" &&
  asmkx "$1.src" -nologo -object="$1.obj" "-define=SEC=$2,KIND=DATA,SIZE=H'$3,VAL=H'$4,LAB=l$1" > /dev/null
