#!/bin/sh
# Compiles DIR/NAME.c with kxcfrt and prints the exit status, then the
# messages of the run (file:line: number "insertion").  Items after NAME
# go into the record (kxtest_cmn source).
# Usage: run-frt.sh DIR NAME [item=value...]
d=$1
n=$2
shift 2
mkdir -p "$d/tmp"
kxtest_cmn source "$d/$n.cmn" "$d/$n.c" "$@" || exit 1
KXC_TMP="$d/tmp" kxcfrt "$d/$n.cmn"
echo "status=$?"
frt_msgdump "$d/$n.msg" "$d/$n.cmn"
