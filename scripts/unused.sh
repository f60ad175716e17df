#!/usr/bin/env bash
# Lists the functions and data of the project's own code that no program
# reaches: builds the programs with section garbage collection (KX_GC_SECTIONS,
# in build-gc/ or $KX_BUILD) and prints, per program, each removed section of
# an object compiled from this tree (a path inside the build folder, not a
# system library's), demangled.  A name listed for every
# program that links its file is dead code; one listed for some programs only
# is code that those programs do not use.
# Usage: scripts/unused.sh [program...]   (default: every program)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KX_BUILD:-$root/build-gc}
jobs=${KX_JOBS:-4}
programs=("$@")
if [ ${#programs[@]} -eq 0 ]; then
  programs=(kxc kxcpp kxcprm kxcfrt borvelkx kxctil asmkx ravbind kxstdgen ravspawn)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_GC_SECTIONS=ON >/dev/null
ninja -C "$build" -j "$jobs" "${programs[@]}" >/dev/null
for p in "${programs[@]}"; do
  rm -f "$build/bin/$p"
  # the link alone again, to catch the linker's list of removed sections
  ninja -C "$build" -j 1 -v "$p" 2>&1 |
    sed -n "s/.*removing unused section '\.\(text\|data\|rodata\|bss\)\.\([^']*\)' in file '\([^'/][^']*\)'.*/\2 \3/p" |
    while read -r symbol object; do
      printf '%s\t%s\t%s\n' "$p" "$(c++filt "$symbol")" "${object##*/}"
    done | { grep -v '\[clone \.str' || true; } | sort -u  # not the string literals of a listed function
done
