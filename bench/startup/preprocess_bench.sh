#!/usr/bin/env bash
# Start-up cost of the compiler programs: a make file preprocesses many small
# C files one by one, and each `kxc -preprocessor` run starts the driver, the
# option processor, the preprocessing phase and the summary program.  This
# script makes FILES small sources (a header, a few macros and functions),
# preprocesses each with kxc and, beside it, with the host's `gcc -E`, and
# prints the elapsed time of each tool over all files (best of REPEATS) and
# their ratio.  It also times one start of each program alone.
# Run it on a quiet machine, e.g. under `taskset -c 2`:
#   bench/startup/preprocess_bench.sh [bin-dir] [files] [repeats]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bin=$(cd "${1:-$root/build/bin}" && pwd)
files=${2:-220}
repeats=${3:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src" "$work/tmp"

cat >"$work/src/board.h" <<'H'
#define PORT_BASE 0x4000
#define REG(n) (*(volatile unsigned long *)(PORT_BASE + 4 * (n)))
typedef unsigned char u8;
typedef unsigned long u32;
extern u32 ticks;
H
for i in $(seq 1 "$files"); do
  cat >"$work/src/f$i.c" <<C
/* source $i of a firmware build */
#include "board.h"
#define LIMIT_$i ($i * 16)
#define SQUARE(x) ((x) * (x))
static u8 table_$i[8] = {1, 2, 3, 4, 5, 6, 7, 8};
u32 step_$i(u32 v)
{
    if (v > LIMIT_$i)
        v -= LIMIT_$i;
    REG($i % 8) = SQUARE(v) + table_$i[v & 7];
    return v + ticks;
}
C
done

now() { date +%s.%N; }
best() {  # best elapsed seconds of "$@" over the repeats
  local best_time=""
  for _ in $(seq 1 "$repeats"); do
    local t0 t1 t
    t0=$(now)
    "$@"
    t1=$(now)
    t=$(echo "$t1 - $t0" | bc -l)
    if [ -z "$best_time" ] || [ "$(echo "$t < $best_time" | bc -l)" = 1 ]; then best_time=$t; fi
  done
  echo "$best_time"
}
run_kxc() {
  for i in $(seq 1 "$files"); do
    (cd "$work/src" && KXC_LIB="$bin" KXC_TMP="$work/tmp" "$bin/kxc" -nologo -preprocessor=f$i.p f$i.c >/dev/null 2>&1) ||
      { echo "kxc failed on f$i.c" >&2; exit 1; }
  done
}
run_gcc() {
  for i in $(seq 1 "$files"); do
    gcc -E "$work/src/f$i.c" -o "$work/src/f$i.i"
  done
}

kxc_time=$(best run_kxc)
gcc_time=$(best run_gcc)
printf 'files: %d, best of %d runs\n' "$files" "$repeats"
printf 'kxc -preprocessor: %.3f s (%.2f ms a file)\n' "$kxc_time" "$(echo "$kxc_time * 1000 / $files" | bc -l)"
printf 'gcc -E:            %.3f s (%.2f ms a file)\n' "$gcc_time" "$(echo "$gcc_time * 1000 / $files" | bc -l)"
printf 'ratio kxc/gcc:     %.2f\n' "$(echo "$kxc_time / $gcc_time" | bc -l)"

# One start of each program (its usage or a refused empty run), best of 20.
quiet() { "$@" </dev/null >/dev/null 2>&1 || true; }
echo "one start of each program (ms, best of 20):"
for p in kxc kxcprm kxcfrt borvelkx kxctil asmkx ravbind kxstdgen ravspawn; do
  [ -x "$bin/$p" ] || continue
  t=$(repeats=20 best quiet "$bin/$p")
  printf '  %-9s %6.2f  %s\n' "$p" "$(echo "$t * 1000" | bc -l)" \
    "$(if ldd "$bin/$p" >/dev/null 2>&1; then echo dynamic; else echo static; fi)"
done
