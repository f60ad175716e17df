#!/usr/bin/env bash
# Calls of every pair of argument and parameter types at both optimization
# levels and byte orders, on the models of every calling convention: the
# programs of tests/sim/callgen.py (COUNT per seed, 160 by default, of the
# seeds given, 1 to 4 by default) are built and run on the simulator against
# the host with the retry supervisor off, and per configuration the programs
# run, those whose output is wrong and those that did not build are printed
# (the kept slice of tests/sim/call-arguments.test is a few of them).
#   bench/compile/call_args.sh [build-dir] [seeds...]
#   COUNT=K CONFIGS=a,b,... JOBS=N bench/compile/call_args.sh build 1 2
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
shift || true
seeds=("$@")
[ ${#seeds[@]} -gt 0 ] || seeds=(1 2 3 4)
count=${COUNT:-160}
configs=${CONFIGS:-kxb-big-O0,kxb-little-O0,kxb-big-O1,kxb-little-O1,kxg-little-O0,kxg-big-O0,kxg-big-O1,kxg-little-O1,kxbf-big-O0,kxbf-little-O1,kxmfpu-little-O0,kxmfpu-big-O1,kxm-big-O0,kxa-big-O0,kxa-big-O1,kxd-little-O0,kxd-little-O1,kxe-big-O0,kxe-big-O1,kxdsp-big-O0,kxdsp-little-O0,kxdsp-big-O1,kxdsp-little-O1}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for s in "${seeds[@]}"; do
  python3 "$root/tests/sim/callgen.py" --seed="$s" --count="$count" --out="$work/programs"
done
env ORVEL_OPTS="-Pback,no_retry ${ORVEL_OPTS:-}" python3 "$root/tests/sim/run_programs.py" --kxbin="$build/bin" \
  --kxsim="$build/testbin/kxsim" --runtime="$root/runtime" --programs="$work/programs" \
  --support="$root/tests/sim/programs" --work="$work/run" --configs="$configs" --jobs="${JOBS:-4}" \
  >"$work/run.log" || true
printf '%-18s %8s %6s %6s\n' config programs wrong build
tr ',' '\n' <<<"$configs" | while read -r c; do
  run=$(grep -c " $c\( \|$\)" "$work/run.log" || true)
  wrong=$(grep -c "^FAIL .* $c output:" "$work/run.log" || true)
  build=$(grep "^FAIL .* $c " "$work/run.log" | grep -vc " output:" || true)
  printf '%-18s %8d %6d %6d\n' "$c" "$run" "$wrong" "$build"
done
grep '^FAIL' "$work/run.log" | sed 's/^/  /' || true
