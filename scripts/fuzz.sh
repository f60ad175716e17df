#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer in build-fuzz/ and runs each for
# a while.  Usage: scripts/fuzz.sh [seconds per target] [target name pattern]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KX_BUILD:-$root/build-fuzz}
seconds=${1:-60}
pattern=${2:-*}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_LIBFUZZER=ON -DKX_TESTS=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build "$build" -j "${KX_JOBS:-$(nproc)}"
for f in "$build"/fuzz/$pattern; do
  [ -x "$f" ] || continue
  echo "== $(basename "$f") for ${seconds}s"
  corpus="$build/corpus/$(basename "$f")"
  mkdir -p "$corpus"
  "$f" -max_total_time="$seconds" -print_final_stats=1 "$corpus"
done
