#!/usr/bin/env bash
# What the loop optimizer does to the loop kernels of tests/sim/loop-programs:
# every kernel is built and run on the simulator at -optimize=1 (kxb and
# kxmfpu, big endian) once with the back-end options of the run (ORVEL_OPTS,
# the retry supervisor off) and once with the loop optimizer's options added
# (by default its post-test conversion), and per kernel the program's own
# executed instructions (bench/compile/own_count.py) and the bytes of its P
# (code) section are printed without and with.
#   bench/compile/loop_bench.sh [build-dir] [back-end options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
shift || true
opts=("$@")
[ ${#opts[@]} -gt 0 ] || opts=(-Phopt,exec=TRUE -Phopt,post_test=TRUE)
bin=$build/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
base="-Pback,no_retry ${ORVEL_OPTS:-}"
programs=${LOOP_BENCH_PROGRAMS:-$root/tests/sim/loop-programs}

code_bytes() {
  local size
  size=$(readelf -SW "$1" | sed -n 's/^ *\[ *[0-9]*\] P  *PROGBITS  *[0-9a-f]*  *[0-9a-f]*  *\([0-9a-f]*\) .*/\1/p')
  echo $((16#${size:-0}))
}
suite() {
  env ORVEL_OPTS="$2" python3 "$root/tests/sim/run_programs.py" --kxbin="$bin" --kxsim="$build/testbin/kxsim" \
    --runtime="$root/runtime" --programs="$programs" --support="$root/tests/sim/programs" \
    --work="$work/$1" --configs=kxb-big-O1,kxmfpu-big-O1 --jobs=2 >"$work/$1.log" || true
}
suite without "$base"
suite with "$base ${opts[*]}"
m0=0 m1=0 b0=0 b1=0
for cfg in kxb-big-O1 kxmfpu-big-O1; do
  cpu=${cfg%%-*}
  for prog in $(awk -v c="$cfg" '$1 == "PASS" && $3 == c {print $2}' "$work/without.log"); do
    grep -q "^PASS  *$prog $cfg" "$work/with.log" || continue
    read -r _ o0 <<<"$(python3 "$root/bench/compile/own_count.py" "$build/testbin/kxsim" "$cpu" "$work/without/$prog/$cfg/p.abs" "$work/without/$prog/$cfg/p.src")"
    read -r _ o1 <<<"$(python3 "$root/bench/compile/own_count.py" "$build/testbin/kxsim" "$cpu" "$work/with/$prog/$cfg/p.abs" "$work/with/$prog/$cfg/p.src")"
    x0=$(code_bytes "$work/without/$prog/$cfg/p.obj")
    x1=$(code_bytes "$work/with/$prog/$cfg/p.obj")
    printf '%-8s %-14s own %9d %9d   P bytes %6d %6d\n' "$prog" "$cfg" "$o0" "$o1" "$x0" "$x1"
    m0=$((m0 + o0)) m1=$((m1 + o1)) b0=$((b0 + x0)) b1=$((b1 + x1))
  done
done
grep -v '^PASS' "$work/with.log" || true
echo "own executed: $m0 -> $m1  P bytes: $b0 -> $b1  (with ${opts[*]})"
