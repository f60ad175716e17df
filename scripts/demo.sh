#!/usr/bin/env bash
# Builds the toolchain and runs it on the bundled example in examples/:
# the programs' banners, then the assembler on examples/blink.src.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KX_BUILD:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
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
