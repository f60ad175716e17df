#!/bin/sh
# Splits a table of small sources ("==== name" starts each) into NAME.c
# files in DIR, compiles each with kxc and prints "== name", the messages
# the driver printed and its exit status.  The back end's own report that it
# cannot generate code yet is left out: the cases are about the front end.
# Usage: run-cases.sh DIR TABLE
d=$1
t=$2
mkdir -p "$d/tmp"
awk -v d="$d" '/^==== /{ f = d "/" $2 ".c"; next } { print > f }' "$t"
sed -n 's/^==== //p' "$t" | while read -r n; do
  echo "== $n"
  (cd "$d" && KXC_TMP="$d/tmp" kxc -nologo "$n.c" > "$n.out" 2>&1; echo "status=$?" >> "$n.out")
  grep -v -e '^borvelkx: ' -e '(0) : C4098 (F)' "$d/$n.out"
done
