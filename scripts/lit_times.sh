#!/usr/bin/env bash
# Writes tests/.lit_test_times.txt, the order in which a fresh build folder
# runs the lit tests (longest first), from the times lit recorded in a build
# folder's execution folders: one line per test, "<seconds> <folder>/<test>",
# in name order.  Run it after a whole ctest run in a fresh folder on the
# processors that CI has (taskset -c 0,1 ctest -j2).
# Usage: scripts/lit_times.sh [build folder]   (default: $KX_BUILD or build/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${KX_BUILD:-$root/build}}
records=("$build"/tests/lit/*/.lit_test_times.txt)
[ -f "${records[0]}" ] || { echo "lit_times.sh: no lit records in $build/tests/lit" >&2; exit 1; }
awk '{ printf "%.1f %s\n", $1 < 0 ? -$1 : $1, $2 }' "${records[@]}" | sort -k2,2 -u > "$root/tests/.lit_test_times.txt"
echo "$(wc -l < "$root/tests/.lit_test_times.txt") tests in tests/.lit_test_times.txt"
