#!/usr/bin/env bash
# Configures, builds and runs every test of the toolchain through CTest.
# Usage: scripts/test.sh [ctest arguments...]   (build folder: $KX_BUILD or build/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KX_BUILD:-$root/build}
jobs=${KX_JOBS:-$(nproc)}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${KX_BUILD_TYPE:-RelWithDebInfo}
cmake --build "$build" -j "$jobs"
cd "$build"
ctest --output-on-failure -j "$jobs" "$@"
