#!/usr/bin/env bash
# Checksums of every file that the ravbind end-to-end tests leave behind and of the
# link benchmark's output, so that a change meant to make the linker faster can be
# shown to write the same bytes: run it on the build before and after the change
# and diff the two lists.  Files that hold the time of the run (list files, symbol
# files, library time stamps) differ from run to run; run the "before" list twice
# to see which they are.
#
#   bench/link/output_sums.sh <build-dir> <sums-file> [modules]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
sums=$2
modules=${3:-200}
work=$(mktemp -d /tmp/kx_output_sums.XXXXXX)
trap 'rm -rf "$work"' EXIT

python3 /usr/lib/llvm-14/build/utils/lit/lit.py -q -j "${KX_JOBS:-2}" \
  --param kx_bin="$build/bin" --param kx_llvm_bin=/usr/lib/llvm-14/bin \
  --param kx_exec_root="$work/lit" "$root/tests/ravbind" > "$work/lit.txt" || {
  cat "$work/lit.txt"
  exit 1
}
"$build/bench/link_bench" "$build/bin" "$modules" "$work/bench" > /dev/null
(
  cd "$work"
  find lit bench -type f ! -name '*.src' ! -name 'timing.txt' -print0 | sort -z | xargs -0 sha256sum
) > "$sums"
echo "$(wc -l < "$sums") files in $sums"
