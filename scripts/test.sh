#!/usr/bin/env bash
# Configures the toolchain with its tests (KX_TESTS: the test programs, the
# sanitized twins, the benchmarks and the fuzz targets), builds it and runs
# every test through CTest.
# Usage: scripts/test.sh [ctest arguments...]   (build folder: $KX_BUILD or build/)
# Warnings are errors (KX_WERROR) when KX_WERROR=1 or CI=true is set, as in CI.
# ccache is used when installed (CCACHE_DISABLE=1 turns it off).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KX_BUILD:-$root/build}
jobs=${KX_JOBS:-$(nproc)}
werror=OFF
if [ "${KX_WERROR:-}" = 1 ] || [ "${CI:-}" = true ]; then werror=ON; fi

# A build folder made here has no debug information (a fifth of the build's
# time); KX_DEBUG_INFO=ON keeps it, and a folder made before for debugging (a
# Debug or RelWithDebInfo build) keeps its setting.  The toolchain's own
# build (Release, as the README's build makes it) has none to keep.
debuginfo=()
if [ -n "${KX_DEBUG_INFO:-}" ]; then debuginfo=(-DKX_DEBUG_INFO=$KX_DEBUG_INFO)
elif ! grep -qs '^CMAKE_BUILD_TYPE:STRING=\(RelWithDebInfo\|Debug\)$' "$build/CMakeCache.txt"; then
  debuginfo=(-DKX_DEBUG_INFO=OFF)
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${KX_BUILD_TYPE:-RelWithDebInfo} -DKX_WERROR=$werror \
  -DKX_TESTS=ON "${debuginfo[@]}"
cmake --build "$build" -j "$jobs"
cd "$build"
ctest --output-on-failure -j "$jobs" "$@"
