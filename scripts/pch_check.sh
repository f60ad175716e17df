#!/usr/bin/env bash
# Builds the toolchain's libraries twice, with and without the precompiled
# standard headers (KX_STD_PCH), and names every library object that is not
# the same byte for byte: such a source goes on the SKIP list of its library
# in the top CMakeLists.txt.  A source that does not compile with the
# precompiled headers (it names a macro of the C library) shows as a failed
# build step; it goes on the list too.  borvelkx's commandline.cpp prints
# the time of its own compilation (__DATE__, __TIME__): its object differs
# between any two builds, and is left out of the comparison.
# Usage: scripts/pch_check.sh [WORK-DIR]   (default /tmp/kx-pch-check; KX_JOBS
# compilations at once, default 3)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-/tmp/kx-pch-check}
jobs=${KX_JOBS:-3}
libs=(kxplatform kxcmn kxfrt borvelkx_core ravbind_core asmkx_core kxcprmlib kxstdgen_core)
status=0
for pch in ON OFF; do
  cmake -S "$root" -B "$work/$pch" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_DEBUG_INFO=OFF \
    -DKX_CCACHE=OFF -DKX_STD_PCH=$pch > "$work/cmake-$pch.log" || { echo "configure ($pch) failed"; exit 1; }
  if ! cmake --build "$work/$pch" -j "$jobs" --target "${libs[@]}" -- -k 0 > "$work/build-$pch.log" 2>&1; then
    grep '^FAILED:' "$work/build-$pch.log"
    status=1
  fi
done
same=0
while IFS= read -r o; do
  case $o in */BackMain/commandline.cpp.o) continue ;; esac
  if [ ! -f "$work/ON/$o" ]; then
    echo "not built with the precompiled headers: $o"; status=1
  elif cmp -s "$work/ON/$o" "$work/OFF/$o"; then
    same=$((same + 1))
  else
    echo "differs: $o"; status=1
  fi
done < <(cd "$work/OFF" && for l in "${libs[@]}"; do find . -path "*/$l.dir/*.o"; done | sort)
echo "$same objects the same"
exit $status
