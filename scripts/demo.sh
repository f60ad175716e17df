#!/usr/bin/env bash
# Builds the toolchain and runs it on the bundled example in examples/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KX_BUILD:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
bin=$build/bin

echo "== The toolchain's programs"
for p in kxc kxcpp kxcprm kxcfrt borvelkx kxctil asmkx ravbind kxstdgen ravspawn; do
  if [ -x "$bin/$p" ]; then
    echo "-- $p"
  fi
done
