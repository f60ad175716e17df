#!/bin/sh
# mapsrc.sh TEMPLATE MAP STAMP [EXTRA [CODE]]: writes the template with its .FILE
# line naming the map MAP compiled against with stamp STAMP (14 digits, or a map
# file whose base stamp is taken), @EXTRA@ replaced by EXTRA and @CODE@ by CODE.
# Without MAP the .FILE line names no map.
t=$1
map=$2
stamp=$3
extra=$4
code=$5
if [ -f "$stamp" ]; then stamp=$(head -c 36 "$stamp" | tail -c 14); fi
fields=
if [ -n "$map" ]; then fields=",MAP=\"$map\",DATE=\"$stamp\""; fi
sed -e "s|@MAP@|$fields|" -e "s|@EXTRA@|$extra|" -e "s|@CODE@|$code|" "$t"
