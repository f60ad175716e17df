#!/bin/sh
# usage: full-disk.sh DIR SOURCE OUTPUT [kxc option...]
# Compiles SOURCE on a small disk of its own (a 64 KB tmpfs mounted on DIR in
# a private mount namespace; KX_DISK_KB another size) that holds the work
# folder, the source and the output, with 0 KB to all but 16 KB left free: the disk fills at a different point of
# the run each time, for every file at once, as a real one does.  Prints, per
# free size, the exit status, whether OUTPUT was left, what the work folder
# kept, how many numbered messages the run printed, and the messages.
if [ "$1" != --inside ]; then
  exec unshare -rm sh "$0" --inside "$@"
fi
shift
dir=$1 source=$2 object=$3
shift 3
disk=${KX_DISK_KB:-64}
mount -t tmpfs -o size=${disk}k tmpfs "$dir" || exit 1
cp "$source" "$dir/" || exit 1
cd "$dir" || exit 1
name=$(basename "$source")
free=0
while [ $free -le $((disk - 16)) ]; do
  rm -rf tmp fill "$object"
  mkdir tmp
  used=$(du -sk . | cut -f1)
  fill=$((disk - free - used))
  [ $fill -gt 0 ] && dd if=/dev/zero of=fill bs=1k count=$fill 2>/dev/null
  out=$(KXC_TMP=$dir/tmp kxc -nologo "$@" "$name" 2>&1)
  status=$?
  [ -e "$object" ] && obj=output || obj=none
  count=$(printf '%s\n' "$out" | grep -c 'C[0-9][0-9][0-9][0-9] (')
  echo "free $free: status $status, $obj, kept [$(ls tmp)], $count messages:" $out
  free=$((free + 4))
done
