#!/usr/bin/env bash
# How compile time and memory grow with the size of a unit.  Series of
# generated C89 units (bench/compile/scale_gen.py): many small functions, one
# switch of many cases, one function of many statements, many globals, and the
# back end's unit-level refinement phase on the first series; then one
# function of many g++; statements, a switch of random 32-bit cases, a
# structure of many members, repeated subexpressions, an initializer of many
# string literals, a large initialized array (its size in MB), a deep pointer
# chain, and straight-line calls (with an int and with a double argument).  Each series is
# compiled at 1x, 2x, 4x and 8x its base size; every unit goes through kxc at
# -optimize=0 and -optimize=1 (assembly output, then object output), asmkx on
# the assembly output and ravbind on the object.  Per program it prints the
# user CPU seconds, the peak resident set (MB) and the growth of the time from
# the size before: a phase that grows as n log n shows about 2.2 per doubling,
# a quadratic one 4.  INSNS=1 adds the instruction counts of valgrind's
# callgrind (much slower; steadier than seconds on a loaded machine).
#   bench/compile/scale_bench.sh [build-dir] [series...]
#   SCALES="1 2 4 8" BASE_funcs=1000 ... override the sizes.
# A function over the optimizer's reference limit is compiled again without
# optimization (and says so); ORVEL_OPTS=-Pback,no_retry measures its
# optimized compile instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
shift || true
series=${*:-funcs switch stmts globals refine incr switchrand members subexpr strings array chain calls dcalls}
scales=${SCALES:-1 2 4 8}
declare -A base=([funcs]=${BASE_funcs:-2500} [switch]=${BASE_switch:-5000}
                 [stmts]=${BASE_stmts:-10000} [globals]=${BASE_globals:-10000}
                 [refine]=${BASE_refine:-1000} [incr]=${BASE_incr:-12500}
                 [switchrand]=${BASE_switchrand:-250} [members]=${BASE_members:-12500}
                 [subexpr]=${BASE_subexpr:-1250} [strings]=${BASE_strings:-12500}
                 [array]=${BASE_array:-128} [chain]=${BASE_chain:-25}
                 [calls]=${BASE_calls:-100} [dcalls]=${BASE_dcalls:-100})
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/tmp"

# The driver finds its phases in KXC_LIB: a folder of links to the real
# programs in which the front end and the back end are wrapped so that each
# run appends "<program> <user s> <peak KB> [<instructions>]" to $work/log.
for f in "$build"/bin/*; do ln -s "$f" "$work/bin/"; done
wrap() {
  rm -f "$work/bin/$1"
  if [ "${INSNS:-0}" = 1 ]; then
    cat >"$work/bin/$1" <<W
#!/bin/sh
/usr/bin/time -a -o "$work/log" -f "$1 %U %M" valgrind --tool=callgrind --trace-children=yes --callgrind-out-file=/dev/null "$2" "\$@" 2>"$work/vg"
rc=\$?
sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$work/vg" | awk '{ s += \$1 } END { print s + 0 }' >>"$work/log"
exit \$rc
W
  else
    cat >"$work/bin/$1" <<W
#!/bin/sh
exec /usr/bin/time -a -o "$work/log" -f "$1 %U %M" "$2" "\$@"
W
  fi
  chmod +x "$work/bin/$1"
}
wrap kxcfrt "$build/bin/kxcfrt"
wrap borvelkx "$build/bin/borvelkx"
wrap asmkx "$build/bin/asmkx"
wrap ravbind "$build/bin/ravbind"
kxc="env KXC_LIB=$work/bin/ KXC_TMP=$work/tmp $build/bin/kxc -nologo"

# Prints "<s> <MB> [<insns>]" of the runs of program $1 in the log: times and
# counts summed, memory the largest.
figures() {
  awk -v p="$1" '
    $1 == p { s += $2; if ($3 > m) m = $3; want = 1; next }
    want && /^[0-9]+$/ { i += $1 }
    { want = 0 }
    END { printf "%7.2f %6.0f", s, m / 1024; if (i) printf " %13d", i }' "$work/log"
}

# Prints one line of figures and the growth of the time (or the count) from
# the figure of the same key at the size before.
declare -A last
line() {
  local key=$1 n=$2 f=$3 t ratio=""
  t=$(echo "$f" | awk '{print ($3 != "" ? $3 : $1)}')
  if [ -n "${last[$key]:-}" ] && [ "$(echo "${last[$key]} > 0" | bc -l)" = 1 ]; then
    ratio=x$(echo "scale=2; $t / ${last[$key]}" | bc -l | sed 's/^\./0./')
  fi
  last[$key]=$t
  printf '  %-16s %7s  %s  %s\n' "${key#*:}" "$n" "$f" "$ratio"
}

# Runs a command in $work with an empty log; on failure prints its last line.
run() {
  : >"$work/log"
  if ! (cd "$work" && "$@" >"$work/out" 2>&1); then
    echo "  stops: $* : $(grep -v '^$' "$work/out" | tail -1)"
    return 1
  fi
}

# The runtime library of the default model: a unit may call its routines
# (a multiplication without the instruction calls _muli), so every link
# takes it, as a user's link does.
if ! (cd "$work" && env KXC_LIB="$build/bin/" KXC_TMP="$work/tmp" "$build/bin/kxstdgen" -head=runtime \
        -output=rt.lib >"$work/out" 2>&1) || [ ! -f "$work/rt.lib" ]; then
  echo "cannot build the runtime library: $(grep -v '^$' "$work/out" | tail -1)"
  exit 1
fi
link="-form=absolute -start=P,C,D,R,B/1000 -library=rt.lib -output=u.abs"
echo "user s, peak MB$([ "${INSNS:-0}" = 1 ] && echo ", instructions"), growth per doubling"
for s in $series; do
  echo "== $s (base ${base[$s]})"
  for k in $scales; do
    n=$((base[$s] * k))
    gen=$s; [ "$s" = refine ] && gen=funcs
    python3 "$root/bench/compile/scale_gen.py" "$gen" "$n" >"$work/u.c"
    if [ "$s" = refine ]; then
      # The back end's unit-level refinement phase alone, from its own timer.
      run env ORVEL_OPTS=-Pback,time $kxc -optimize=1 -code=asmcode -objectfile=r.src u.c || continue
      line "$s:refine-O1" "$n" "$(awk '$1 == "refine" { s += $3 } END { printf "%7.2f", s }' "$work/out")"
      continue
    fi
    for o in 0 1; do
      if run $kxc -optimize=$o -code=asmcode -objectfile=u$o.src u.c; then
        line "$s:kxcfrt-O$o" "$n" "$(figures kxcfrt)"
        line "$s:borvelkx-O$o" "$n" "$(figures borvelkx)"
      fi
      run $kxc -optimize=$o -objectfile=u$o.obj u.c &&
        line "$s:borvelkx-obj-O$o" "$n" "$(figures borvelkx)"
      run "$work/bin/asmkx" -nologo u$o.src -object=a$o.obj &&
        line "$s:asmkx-O$o" "$n" "$(figures asmkx)"
      run "$work/bin/ravbind" -nologo u$o.obj $link &&
        line "$s:ravbind-O$o" "$n" "$(figures ravbind)"
    done
  done
done
