#!/usr/bin/env bash
# Configures, builds and runs every test of the toolchain through CTest.
# Usage: scripts/test.sh [ctest arguments...]   (build folder: $KX_BUILD or build/)
# Warnings are errors (KX_WERROR) when KX_WERROR=1 or CI=true is set, as in CI.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KX_BUILD:-$root/build}
jobs=${KX_JOBS:-$(nproc)}
werror=OFF
if [ "${KX_WERROR:-}" = 1 ] || [ "${CI:-}" = true ]; then werror=ON; fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${KX_BUILD_TYPE:-RelWithDebInfo} -DKX_WERROR=$werror
cmake --build "$build" -j "$jobs"
cd "$build"
ctest --output-on-failure -j "$jobs" "$@"
