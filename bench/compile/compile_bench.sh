#!/usr/bin/env bash
# Compile time and code quality of kxc.  Part 1 generates one large C89 unit
# (FUNCS functions with loops, a switch, a static table and calls), compiles it
# with `kxc -optimize=0` and `-optimize=1` and, beside them, with the host's
# `gcc -O0 -c` and `gcc -O2 -c`, and prints the elapsed time (best of REPEATS),
# the peak resident memory and the ratios.  Part 2 runs the program suite of
# tests/sim/programs on the simulator (tests/sim/run_programs.py) and sums the
# executed instructions of the programs that run at both optimization levels of
# one model and byte order, so the two levels are compared on the same programs,
# and the code bytes of the programs' own P sections at both levels.
# Part 3 splits the -optimize=1 figures by instruction class (code_classes.py).
# Run it on a quiet machine, e.g. under `taskset -c 2`:
#   bench/compile/compile_bench.sh [build-dir] [funcs] [repeats]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
bin=$build/bin
funcs=${2:-300}
repeats=${3:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tmp"

python3 - "$funcs" >"$work/big.c" <<'PY'
import random, sys
n = int(sys.argv[1])
random.seed(7)
print('/* A generated C89 unit for the compile-time benchmark. */')
print('static int table[64];\nint total;')
for i in range(n):
    print('''static int work_%d(int a, int b)
{
    int i, s = %d;
    for (i = 0; i < a; i++) {
        s += (i * %d) ^ (b >> %d);
        if (s > %d)
            s -= b;
        table[i & 63] = s;
    }
    switch (a & 3) {
    case 0: s += 1; break;
    case 1: s -= b; break;
    case 2: s ^= 0x55; break;
    default: s = s / 3 + table[(a + b) & 63]; break;
    }
    return s;
}''' % (i, i, random.randint(1, 99), random.randint(0, 7), random.randint(1000, 9999)))
print('int run_all(int n)\n{\n    int s = 0;')
for i in range(n):
    print('    s += work_%d(n, s);' % i)
print('    total = s;\n    return s;\n}')
PY

# Runs "$@" REPEATS times in $work; prints the best elapsed seconds and the
# largest peak resident set in KB, or "stops" and the tool's last line.
measure() {
  local best="" peak=0 t kb rc
  for _ in $(seq 1 "$repeats"); do
    rc=0
    (cd "$work" && /usr/bin/time -f '%e %M' -o "$work/time" "$@" >"$work/out" 2>&1) || rc=$?
    if [ "$rc" != 0 ]; then
      echo "stops: $(grep -v -e '^$' "$work/out" | tail -1)"
      return
    fi
    read -r t kb <"$work/time"
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
    if [ "$kb" -gt "$peak" ]; then peak=$kb; fi
  done
  echo "$best $peak"
}
kxc="env KXC_LIB=$bin KXC_TMP=$work/tmp $bin/kxc -nologo"

echo "== compile time: $(wc -l <"$work/big.c") lines, $funcs functions"
declare -A res
for job in "kxc-O0:$kxc -optimize=0 -code=asmcode -objectfile=k0.src big.c" \
           "kxc-O1:$kxc -optimize=1 -code=asmcode -objectfile=k1.src big.c" \
           "gcc-O0:gcc -std=c89 -O0 -c big.c -o g0.o" \
           "gcc-O2:gcc -std=c89 -O2 -c big.c -o g2.o"; do
  name=${job%%:*}
  res[$name]=$(measure ${job#*:})
  printf '%-8s %s\n' "$name" "${res[$name]}"
done
ratio() {
  local a=${res[$1]} b=${res[$2]}
  case "$a $b" in *stops*) echo "$1/$2: n/a"; return ;; esac
  echo "$1/$2: time $(echo "scale=3; ${a% *} / ${b% *}" | bc -l), memory $(echo "scale=3; ${a#* } / ${b#* }" | bc -l)"
}
ratio kxc-O0 gcc-O0
ratio kxc-O1 gcc-O2

echo "== executed instructions of the program suite"
python3 "$root/tests/sim/run_programs.py" --kxbin="$bin" --kxsim="$build/testbin/kxsim" --runtime="$root/runtime" \
  --programs="$root/tests/sim/programs" --work="$work/runs" --configs=kxb-big-O0,kxb-big-O1 --jobs=2 >"$work/suite" || true
[ -n "${KX_BENCH_VERBOSE:-}" ] && cat "$work/suite"
# Beside the whole count, the instructions executed in the program's own
# compiled functions (those its assembly source defines), leaving out the
# runtime routines, which run the same instructions at both levels; the code
# of a runtime module before its first exported name counts for the module,
# not for the program's last function (own_count.py).
own() {
  local dir=$1
  python3 "$root/bench/compile/own_count.py" "$build/testbin/kxsim" kxb "$dir/p.abs" "$dir/p.src"
}
# The size of the P (code) section of the program's own object, in bytes.
code_bytes() {
  local size
  size=$(readelf -SW "$1/p.obj" | sed -n 's/^ *\[ *[0-9]*\] P  *PROGBITS  *[0-9a-f]*  *[0-9a-f]*  *\([0-9a-f]*\) .*/\1/p')
  echo $((16#${size:-0}))
}
total0=0 total1=0 own0=0 own1=0 bytes0=0 bytes1=0 n=0
for prog in $(awk '$1 == "PASS" && $3 == "kxb-big-O0" {print $2}' "$work/suite"); do
  grep -q "^PASS  *$prog kxb-big-O1" "$work/suite" || continue
  # the run's exit status is the program's own: only the counts matter here
  read -r c0 m0 <<<"$(own "$work/runs/$prog/kxb-big-O0")"
  read -r c1 m1 <<<"$(own "$work/runs/$prog/kxb-big-O1")"
  [ "$c0" -gt 0 ] && [ "$c1" -gt 0 ] || continue
  b0=$(code_bytes "$work/runs/$prog/kxb-big-O0")
  b1=$(code_bytes "$work/runs/$prog/kxb-big-O1")
  printf '%-12s O0 %10d  O1 %10d   compiled code O0 %10d  O1 %10d   code bytes O0 %7d  O1 %7d\n' \
    "$prog" "$c0" "$c1" "$m0" "$m1" "$b0" "$b1"
  total0=$((total0 + c0)) total1=$((total1 + c1)) own0=$((own0 + m0)) own1=$((own1 + m1))
  bytes0=$((bytes0 + b0)) bytes1=$((bytes1 + b1)) n=$((n + 1))
done
if [ "$n" -gt 0 ]; then
  echo "programs: $n  O0 $total0  O1 $total1  O1/O0 $(echo "scale=3; $total1 / $total0" | bc -l)"
  [ "$own0" -gt 0 ] && echo "compiled code only: O0 $own0  O1 $own1  O1/O0 $(echo "scale=3; $own1 / $own0" | bc -l)"
  [ "$bytes0" -gt 0 ] && echo "code bytes (P sections): O0 $bytes0  O1 $bytes1  O1/O0 $(echo "scale=3; $bytes1 / $bytes0" | bc -l)"
else
  echo "no program runs at both levels"
fi

# Part 3: what the optimized code spends its bytes and instructions on, by
# instruction class (frame slots, literal loads, extensions, copies, delay-slot
# NOPs, ...), at -optimize=1 on kxg little and kxb big; KX_BENCH_SAVE=file.json
# keeps the per-program figures for `code_classes.py --compare`.
echo "== code bytes and own executed instructions by class, -optimize=1"
python3 "$root/tests/sim/run_programs.py" --kxbin="$bin" --kxsim="$build/testbin/kxsim" --runtime="$root/runtime" \
  --programs="$root/tests/sim/programs" --work="$work/classes" --configs=kxg-little-O1,kxb-big-O1 --jobs=2 >"$work/suite1" || true
python3 "$root/bench/compile/code_classes.py" --kxbin="$bin" --kxsim="$build/testbin/kxsim" --work="$work/classes" \
  --config=kxg-little-O1 --config=kxb-big-O1 --jobs=2 ${KX_BENCH_SAVE:+--save="$KX_BENCH_SAVE"}
