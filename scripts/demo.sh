#!/usr/bin/env bash
# Builds the toolchain and runs it on the bundled examples in examples/:
# the programs' banners, the assembler on examples/blink.src, the compiler
# driver kxc on examples/blink.c with the real kxcprm, kxcppfrt, kxcfrt,
# borvelkx and kxctil, then examples/fib.c compiled at both optimization
# levels, linked with the simulator's start-up, run on the simulator and
# converted to Intel HEX, and last kxc's preprocess-only step.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KX_BUILD:-$root/build}
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
bin=$build/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== Linker banner and usage"
"$bin/ravbind" | sed -n 1,5p

echo "== Assembling examples/blink.src for kxb"
cp "$root/examples/blink.src" "$work/"
(cd "$work" && "$bin/asmkx" blink.src -cpu=kxb)
echo "== The object's sections"
readelf -S "$work/blink.obj" | sed -n '/Section Headers/,/Key to/p'

# The compiler driver runs its phases from KXC_LIB and keeps its work files
# in a private folder under KXC_TMP.  Each run's messages and exit status
# are shown as they come; a failing phase does not stop the demo.
mkdir -p "$work/c" && cp "$root/examples/blink.c" "$work/c/"
mkdir -p "$work/kxctmp"
kxc_run() {
  local status=0
  (cd "$work/c" && env KXC_LIB="$bin" KXC_TMP="$work/kxctmp" "$bin/kxc" "$@") >"$work/kxc.out" 2>"$work/kxc.err" || status=$?
  # Phase messages on the error stream may be Shift-JIS; show them readable.
  iconv -f CP932 -t UTF-8 "$work/kxc.err" 2>/dev/null || cat "$work/kxc.err"
  cat "$work/kxc.out"
  echo "-- kxc exit status: $status"
}

echo "== Compiling examples/blink.c with kxc (whole pipeline)"
kxc_run blink.c
if [ -f "$work/c/blink.obj" ]; then
  echo "== The object's sections"
  readelf -S "$work/c/blink.obj" | sed -n '/Section Headers/,/Key to/p'
fi

# A whole program: examples/fib.c compiled with and without optimization,
# linked with the simulator's start-up, run on the project's instruction-set
# simulator (its exit status is main's value) and converted to Intel HEX.
cp "$root/examples/fib.c" "$root/runtime/start/simstart.src" "$work/c/"
echo "== Assembling the simulator's start-up"
(cd "$work/c" && "$bin/asmkx" -nologo -cpu=kxb -assigna=FPU=0 simstart.src)
for level in 0 1; do
  echo "== Compiling examples/fib.c with kxc -optimize=$level, linking and running it"
  rm -f "$work/c/fib.obj" "$work/c/fib.abs"
  kxc_run -cpu=kxb -optimize=$level fib.c
  (cd "$work/c" && "$bin/ravbind" -nologo simstart.obj fib.obj -start=P,D,R,B/1000,S/100000 -entry=_start \
     -output=fib.abs)
  status=0
  "$build/testbin/kxsim" -cpu=kxb -count "$work/c/fib.abs" || status=$?
  echo "-- fib(10) = $status"
done
echo "== Converting the program to Intel HEX"
(cd "$work/c" && "$bin/ravbind" -nologo fib.abs -form=hex -output=fib.hex && cat fib.hex)

echo "== Preprocessing examples/blink.c with kxc -preprocessor=blink.p"
kxc_run -nologo -preprocessor=blink.p blink.c
if [ -f "$work/c/blink.p" ]; then
  cat "$work/c/blink.p"
fi
