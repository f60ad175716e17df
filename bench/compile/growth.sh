#!/usr/bin/env bash
# How the compile time of one large function grows with its size: the
# figures the optimizer's data structures are judged by.  Each series is a
# generated unit (bench/compile/scale_gen.py) compiled by kxc at a row of
# sizes, one compile at a time; per size it prints the processor time of the
# whole compile (user + sys seconds of kxc and every phase it starts), the
# peak resident set, and the exponent of the growth from the size before
# (t2/t1 = (n2/n1)^e: 1 is linear, about 1.1 n log n, 2 quadratic); the last
# line of a series gives the exponent over its whole range.
#
#   bench/compile/growth.sh [build-dir] [series ...]
#
# Series (the default is all of them, in this order):
#   stmts-kxg    one function of n statements (scale_gen stmts), -optimize=1, kxg
#   sprintf-kxg  one function of n sprintf calls, -optimize=1, kxg (the FPU model:
#                the precision-mode switching runs)
#   sprintf-kxb  the same on kxb
#   dense-kxb    one switch of n dense cases, -optimize=1, kxb
#   stmtswitch-kxg  one function of n statements, every tenth a switch
#                (scale_gen stmtswitch), -optimize=1, kxg
#   dense-kxg    one switch of n dense cases, -optimize=1, kxg
#   ptrtable-kxb  n one-line functions and a table of pointers to them (scale_gen
#                ptrtable), -optimize=1, kxb big-endian
#   selfchain-kxb  one expression q->p->...->v of n - 1 links (scale_gen
#                selfchain), -optimize=1, kxb
#   extremes-kxb  the simulator suite's program of n switches at their types'
#                extremes (scale_gen extremes), -optimize=1, kxb: a main of one
#                long block of calls, where the copy propagation after allocation
#                asks the order of many pairs of statements
#   nest         n levels of a macro argument, -optimize=0: the front end stops
#                with C3011 (the status is not a failure here)
# SIZES_<series> (with - as _, e.g. SIZES_dense_kxb="1000 2000") replaces a
# series' sizes.  The optimized compiles run under -Pback,no_retry, so that no
# retry without optimization hides the optimized compile.  INSNS=1 adds the
# instructions executed (valgrind's callgrind over every process; some 50
# times slower, but steady on a loaded machine, where seconds are not) and
# takes the exponents from them.  KXC_BEFORE=bin-dir compiles every unit with
# that folder's programs as well and prints both figures side by side.
# Built but not run by CI; run it on a quiet machine (e.g. `taskset -c 2`).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
shift || true
series=${*:-stmts-kxg sprintf-kxg sprintf-kxb dense-kxb stmtswitch-kxg dense-kxg ptrtable-kxb selfchain-kxb extremes-kxb nest}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

declare -A gen=([stmts-kxg]=stmts [sprintf-kxg]=sprintf [sprintf-kxb]=sprintf [dense-kxb]=dense
               [stmtswitch-kxg]=stmtswitch [dense-kxg]=dense [ptrtable-kxb]=ptrtable [selfchain-kxb]=selfchain
               [extremes-kxb]=extremes [nest]=nest)
declare -A opts=([stmts-kxg]="-cpu=kxg -optimize=1" [sprintf-kxg]="-cpu=kxg -optimize=1"
                 [sprintf-kxb]="-cpu=kxb -optimize=1" [dense-kxb]="-cpu=kxb -optimize=1"
                 [stmtswitch-kxg]="-cpu=kxg -optimize=1" [dense-kxg]="-cpu=kxg -optimize=1"
                 [ptrtable-kxb]="-cpu=kxb -endian=big -optimize=1" [selfchain-kxb]="-cpu=kxb -optimize=1"
                 [extremes-kxb]="-cpu=kxb -endian=big -strict_ansi -optimize=1 -include=$root/tests/sim/programs" [nest]="-cpu=kxb -optimize=0")
declare -A sizes=([stmts-kxg]="1000 2000 4000 8000 16000" [sprintf-kxg]="125 250 500 1000"
                  [sprintf-kxb]="125 250 500 1000" [dense-kxb]="1000 2000 4000 8000 16000"
                  [stmtswitch-kxg]="1000 2000 4000 8000 16000" [dense-kxg]="1000 2000 4000 8000 16000"
                  [ptrtable-kxb]="500 1000 2000 4000" [selfchain-kxb]="63 125 250 500 1000"
                  [extremes-kxb]="10 20 40 80" [nest]="25000 50000 100000 200000")

# One compile of $work/u.c with the programs of $1; prints "seconds KB [instructions]".
compile() {
  local bin=$1 opt=$2 dir="$work/run"
  rm -rf "$dir" && mkdir -p "$dir/tmp" && cp "$work/u.c" "$dir/"
  local cmd=(env KXC_LIB="$bin/" KXC_TMP="$dir/tmp" ORVEL_OPTS=-Pback,no_retry)
  # the unit's own messages and status do not matter here, only the cost
  (cd "$dir" && /usr/bin/time -f '%U %S %M' -o "$dir/time" "${cmd[@]}" "$bin/kxc" -nologo $opt \
     -code=asmcode -objectfile=u.src u.c >"$dir/out" 2>&1) || true
  local u s kb insns=""
  # (time writes a line of the status before its own when it is not 0)
  read -r u s kb < <(tail -n 1 "$dir/time")
  if [ -n "${INSNS:-}" ]; then
    (cd "$dir" && "${cmd[@]}" valgrind --tool=callgrind --trace-children=yes \
       --callgrind-out-file="$dir/cg.%p" "$bin/kxc" -nologo $opt -code=asmcode -objectfile=u.src u.c \
       >/dev/null 2>&1) || true
    # each profile states its count twice (summary: and totals:); one per process
    insns=$(awk '/^totals:/ {t[FILENAME] = $2} /^summary:/ && !(FILENAME in t) {t[FILENAME] = $2}
                 END {for (f in t) s += t[f]; printf "%.0f", s}' "$dir"/cg.*)
  fi
  echo "$(echo "$u + $s" | bc -l) $kb $insns"
}

exponent() { awk -v a="$1" -v b="$2" -v n1="$3" -v n2="$4" \
  'BEGIN { if (a > 0 && b > 0) printf "%.2f", log(b / a) / log(n2 / n1); else printf "-" }'; }

for s in $series; do
  [ -n "${gen[$s]:-}" ] || { echo "unknown series $s" >&2; exit 2; }
  var=SIZES_${s//-/_}
  echo "== $s (${opts[$s]})"
  if [ -n "${KXC_BEFORE:-}" ]; then
    printf '%8s  %10s %8s %6s%s %10s %8s %6s%s\n' n before-s MB exp "${INSNS:+ $(printf '%14s' instructions)}" \
      after-s MB exp "${INSNS:+ $(printf '%14s' instructions)}"
  else
    printf '%8s  %10s %8s %6s%s\n' n seconds MB exp "${INSNS:+  instructions}"
  fi
  first_n="" first=() prev_n="" prev=()
  for n in ${!var:-${sizes[$s]}}; do
    python3 "$root/bench/compile/scale_gen.py" "${gen[$s]}" "$n" >"$work/u.c"
    cols=() figs=()
    for bin in ${KXC_BEFORE:+"$KXC_BEFORE"} "$build/bin"; do
      read -r sec kb insns <<<"$(compile "$bin" "${opts[$s]}")"
      fig=${insns:-$sec}
      figs+=("$fig")
      e=-
      [ -n "$prev_n" ] && e=$(exponent "${prev[${#figs[@]}-1]}" "$fig" "$prev_n" "$n")
      cols+=("$(printf '%10s %8d %6s' "$sec" $((kb / 1024)) "$e")${insns:+ $(printf '%14s' "$insns")}")
    done
    printf '%8d  %s\n' "$n" "${cols[*]}"
    [ -z "$first_n" ] && { first_n=$n; first=("${figs[@]}"); }
    prev_n=$n prev=("${figs[@]}")
  done
  whole=()
  for i in "${!first[@]}"; do whole+=("$(exponent "${first[$i]}" "${prev[$i]}" "$first_n" "$prev_n")"); done
  echo "exponent $first_n to $prev_n: ${whole[*]}${KXC_BEFORE:+ (before, after)}"
done
