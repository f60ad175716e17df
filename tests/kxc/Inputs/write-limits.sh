#!/bin/sh
# usage: write-limits.sh TMPDIR SOURCE OUTPUT [kxc option...]
# Compiles SOURCE under every file-size limit from 0 to 12 blocks (as a disk
# that fills up at a different point of the run each time) and prints, per
# limit, the messages, the exit status, whether OUTPUT was left and what
# the work folder kept.
tmp=$1 source=$2 object=$3
shift 3
for limit in 0 1 2 3 4 5 6 7 8 9 10 11 12; do
  rm -f "$object"
  out=$(KXC_TMP=$tmp sh -c "ulimit -f $limit; exec kxc -nologo \"\$@\" $source" kxc "$@" 2>&1)
  status=$?
  left=$(ls "$tmp")
  [ -e "$object" ] && obj=output || obj=none
  echo "limit $limit: status $status, $obj, kept [$left]:" $out
done
