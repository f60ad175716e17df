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

# Times "$@" REPEATS times; prints the best elapsed and the best processor
# time (user and system, of the children too) in seconds.  On a loaded
# machine the processor time is the steadier figure.
best() {
  local best_real="" best_cpu="" t real user sys cpu
  for _ in $(seq 1 "$repeats"); do
    t=$( { TIMEFORMAT='%R %U %S'; time "$@" >/dev/null 2>&1; } 2>&1 | tail -1)
    read -r real user sys <<<"$t"
    cpu=$(echo "$user + $sys" | bc -l)
    if [ -z "$best_real" ] || [ "$(echo "$real < $best_real" | bc -l)" = 1 ]; then best_real=$real; fi
    if [ -z "$best_cpu" ] || [ "$(echo "$cpu < $best_cpu" | bc -l)" = 1 ]; then best_cpu=$cpu; fi
  done
  echo "$best_real $best_cpu"
}
run_kxc() {
  for i in $(seq 1 "$files"); do
    KXC_LIB="$bin" KXC_TMP="$work/tmp" "$bin/kxc" -nologo -preprocessor="$work/src/f$i.p" "$work/src/f$i.c" >/dev/null 2>&1 ||
      { echo "kxc failed on f$i.c" >&2; exit 1; }
  done
}
run_gcc() {
  for i in $(seq 1 "$files"); do
    gcc -E "$work/src/f$i.c" -o "$work/src/f$i.i"
  done
}

read -r kxc_real kxc_cpu <<<"$(best run_kxc)"
read -r gcc_real gcc_cpu <<<"$(best run_gcc)"
ms() { echo "$1 * 1000 / $files" | bc -l; }
printf 'files: %d, best of %d runs\n' "$files" "$repeats"
printf '%-18s %9s %9s %12s %12s\n' "" "elapsed s" "cpu s" "elapsed/file" "cpu/file"
printf '%-18s %9.3f %9.3f %9.2f ms %9.2f ms\n' "kxc -preprocessor" "$kxc_real" "$kxc_cpu" "$(ms "$kxc_real")" "$(ms "$kxc_cpu")"
printf '%-18s %9.3f %9.3f %9.2f ms %9.2f ms\n' "gcc -E" "$gcc_real" "$gcc_cpu" "$(ms "$gcc_real")" "$(ms "$gcc_cpu")"
printf 'ratio kxc/gcc: elapsed %.2f, cpu %.2f\n' "$(echo "$kxc_real / $gcc_real" | bc -l)" "$(echo "$kxc_cpu / $gcc_cpu" | bc -l)"

# One start of each program (its usage or a refused empty run), best of 20.
quiet() { "$@" </dev/null >/dev/null 2>&1 || true; }
echo "one start of each program, best of 20 (elapsed ms, cpu ms):"
for p in kxc kxcprm kxcfrt borvelkx kxctil asmkx ravbind kxstdgen ravspawn; do
  [ -x "$bin/$p" ] || continue
  read -r real cpu <<<"$(repeats=20 best quiet "$bin/$p")"
  printf '  %-9s %7.2f %7.2f  %s\n' "$p" "$(echo "$real * 1000" | bc -l)" "$(echo "$cpu * 1000" | bc -l)" \
    "$(if ldd "$bin/$p" >/dev/null 2>&1; then echo dynamic; else echo static; fi)"
done
