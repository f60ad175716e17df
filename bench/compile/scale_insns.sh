#!/usr/bin/env bash
# Instruction counts (valgrind's callgrind, every process of the compile) of
# single optimized compiles of generated units: steadier than seconds on a
# loaded machine, and the figure the growth of a phase is judged by.
#   bench/compile/scale_insns.sh [build-dir] [series:n ...]
# The default set is the switch of 1,000, 2,000 and 4,000 cases, the switch
# of 2,000 random 32-bit cases and one function of 4,000 statements, each
# compiled by kxc -optimize=1 -code=asmcode under -Pback,no_retry (so that no
# retry hides the optimized compile).  Units run JOBS at a time (default 1).
# LEVEL=0 compiles at -optimize=0 instead (the series of the front end and
# the object writer: incr, members, subexpr, strings, array), and
# FORM=object writes an object rather than an assembly source.
# PROFILE=dir keeps each run's callgrind output there for callgrind_annotate.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
shift || true
units=${*:-switch:1000 switch:2000 switch:4000 switchrand:2000 stmts:4000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

one() {
  local unit=$1 series=${1%%:*} n=${1#*:} dir="$work/$1" out=/dev/null
  local form=(-code=asmcode -objectfile=u.src)
  [ "${FORM:-}" = object ] && form=(-objectfile=u.obj)
  mkdir -p "$dir/tmp"
  python3 "$root/bench/compile/scale_gen.py" "$series" "$n" >"$dir/u.c"
  [ -n "${PROFILE:-}" ] && out="$PROFILE/callgrind.$series-$n.%p"
  if ! (cd "$dir" && env KXC_LIB="$build/bin/" KXC_TMP="$dir/tmp" ORVEL_OPTS=-Pback,no_retry \
          valgrind --tool=callgrind --trace-children=yes --callgrind-out-file="$out" \
          "$build/bin/kxc" -nologo -optimize="${LEVEL:-1}" "${form[@]}" u.c) >"$dir/log" 2>&1; then
    echo "$unit stops: $(grep -v '^==' "$dir/log" | grep -v '^$' | tail -1)"
    return
  fi
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$dir/log" |
    awk -v u="$unit" '{ s += $1 } END { printf "%-18s %8.3f G\n", u, s / 1e9 }'
}
export -f one
export root build work PROFILE LEVEL FORM
[ -n "${PROFILE:-}" ] && mkdir -p "$PROFILE"
printf '%s\n' $units | xargs -P "${JOBS:-1}" -I{} bash -c 'one {}'
