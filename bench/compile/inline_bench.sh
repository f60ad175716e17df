#!/usr/bin/env bash
# What inlining does to the program suite: every program of tests/sim/programs
# is built and run on the simulator at -optimize=1 (kxb, big endian) once
# without and once with kxc's inline options (by default -inline), and for the
# programs that run both times the executed instructions (in all, and in the
# program's own compiled functions, bench/compile/own_count.py) and the bytes
# of the program's P (code) section are summed.  A generated unit of 13 static
# one-line functions called from one function, the case inlining helps most,
# is compiled both ways and its code bytes printed.
#   bench/compile/inline_bench.sh [build-dir] [kxc inline options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
shift || true
opts=("$@")
[ ${#opts[@]} -gt 0 ] || opts=(-inline)
bin=$build/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export KXC_LIB=$bin KXC_TMP=$work/tmp
mkdir -p "$KXC_TMP"

code_bytes() {
  local size
  size=$(readelf -SW "$1" | sed -n 's/^ *\[ *[0-9]*\] P  *PROGBITS  *[0-9a-f]*  *[0-9a-f]*  *\([0-9a-f]*\) .*/\1/p')
  echo $((16#${size:-0}))
}

echo "== 13 static one-line functions"
{
  for i in $(seq 0 12); do echo "static int f$i(int a) { return a * $((i + 2)) + $i; }"; done
  printf 'int run(int x) { return f0(x)'
  for i in $(seq 1 12); do printf ' + f%d(x)' "$i"; done
  echo '; }'
} >"$work/one13.c"
(cd "$work" && "$bin/kxc" -nologo -optimize=1 -objectfile=plain.obj one13.c >/dev/null &&
  "$bin/kxc" -nologo -optimize=1 "${opts[@]}" -objectfile=inlined.obj one13.c >/dev/null)
echo "code bytes: without $(code_bytes "$work/plain.obj")  with ${opts[*]} $(code_bytes "$work/inlined.obj")"

echo "== program suite, kxb-big-O1"
suite() {
  python3 "$root/tests/sim/run_programs.py" --kxbin="$bin" --kxsim="$build/testbin/kxsim" --runtime="$root/runtime" \
    --programs="$root/tests/sim/programs" --work="$work/$1" --configs=kxb-big-O1 --jobs=2 "${@:2}" >"$work/$1.log" || true
}
suite plain
suite inlined $(printf -- '--kxc-option=%s ' "${opts[@]}")
own() { python3 "$root/bench/compile/own_count.py" "$build/testbin/kxsim" kxb "$1/p.abs" "$1/p.src"; }
t0=0 t1=0 m0=0 m1=0 b0=0 b1=0 n=0
for prog in $(awk '$1 == "PASS" {print $2}' "$work/plain.log"); do
  grep -q "^PASS  *$prog kxb-big-O1" "$work/inlined.log" || continue
  read -r c0 o0 <<<"$(own "$work/plain/$prog/kxb-big-O1")"
  read -r c1 o1 <<<"$(own "$work/inlined/$prog/kxb-big-O1")"
  x0=$(code_bytes "$work/plain/$prog/kxb-big-O1/p.obj")
  x1=$(code_bytes "$work/inlined/$prog/kxb-big-O1/p.obj")
  printf '%-12s all %10d %10d   own %9d %9d   bytes %6d %6d\n' "$prog" "$c0" "$c1" "$o0" "$o1" "$x0" "$x1"
  t0=$((t0 + c0)) t1=$((t1 + c1)) m0=$((m0 + o0)) m1=$((m1 + o1)) b0=$((b0 + x0)) b1=$((b1 + x1)) n=$((n + 1))
done
grep -v '^PASS' "$work/inlined.log" || true
echo "programs: $n  executed: $t0 -> $t1  own functions: $m0 -> $m1  code bytes: $b0 -> $b1"
