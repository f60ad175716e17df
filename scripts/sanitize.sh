#!/usr/bin/env bash
# Builds the tree with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/
# and runs every test there, the unit tests and the end-to-end lit suites, with leak
# checking: a leak, an out-of-bounds access or undefined behaviour in any program
# run fails the test that ran it.
# Usage: scripts/sanitize.sh [ctest arguments...]   (e.g. -L unit for the unit tests only)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KX_BUILD:-$root/build-asan}
jobs=${KX_JOBS:-$(nproc)}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_SANITIZE=ON -DKX_TESTS=ON
cmake --build "$build" -j "$jobs"
cd "$build"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --output-on-failure -j "$jobs" "$@"
