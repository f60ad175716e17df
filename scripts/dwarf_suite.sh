#!/usr/bin/env bash
# Links every program of tests/sim/programs compiled with kxc -debug (the
# compiler writing the object itself) and decodes the debugging information of
# each linked module with llvm-dwarfdump: entries, line table, frames, address
# ranges and public names, one text file per program and configuration, and
# every warning of the reader.  Run it with the tools of two builds and compare
# the folders:
#
#   scripts/dwarf_suite.sh <bin folder> <out folder> [ravbind option...]
#   diff -r <out of one build> <out of the other>
#
# The options after the folders go to every link (-nocompress, -compress).
# KX_DWARF_CONFIGS chooses the configurations (default kxb-big-O1,kxb-little-O0).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "$1" && pwd)
out=$2
shift 2
links=()
for o in "$@"; do links+=("--link-option=$o"); done
configs=${KX_DWARF_CONFIGS:-kxb-big-O1,kxb-little-O0}
dump=${LLVM_DWARFDUMP:-llvm-dwarfdump-14}
build=${KX_BUILD:-$root/build}
work=$(mktemp -d "${TMPDIR:-/tmp}/dwarf-suite.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
python3 "$root/tests/sim/run_programs.py" --kxbin="$bin" --kxsim="$build/testbin/kxsim" \
    --runtime="$root/runtime" --programs="$root/tests/sim/programs" --work="$work/run" \
    --exceptions="$root/tests/sim/programs/exceptions.txt" --configs="$configs" --jobs=3 \
    --object --kxc-option=-debug "${links[@]}" > "$out/run.txt" || true
for module in "$work"/run/*/*/p.abs; do
    cfg=$(basename "$(dirname "$module")")
    prog=$(basename "$(dirname "$(dirname "$module")")")
    name="$out/$prog.$cfg"
    "$dump" --debug-info --debug-line --debug-frame --debug-aranges --debug-pubnames "$module" \
        2> "$name.warnings" | sed -e '/file format/d' -e "s#$work#WORK#g" > "$name.txt"
    # a second reader: what it cannot decode it says on its standard error
    readelf --debug-dump=info,abbrev,rawline,decodedline,frames,aranges,pubnames,loc "$module" \
        2>> "$name.warnings" > /dev/null
    sed -i -e "s#$work/run/##" -e '/No available targets are compatible/d' "$name.warnings"
done
sizes() { readelf -S -W "$1" | awk '$2 ~ /^\.debug_/ {print $2, $6}'; }
for module in "$work"/run/*/*/p.abs; do
    cfg=$(basename "$(dirname "$module")")
    prog=$(basename "$(dirname "$(dirname "$module")")")
    sizes "$module" | sed "s/^/$prog.$cfg /"
done > "$out/sizes.txt"
grep -c PASS "$out/run.txt" | sed 's/^/programs passed: /'
cat "$out"/*.warnings | sort | uniq -c | sort -rn | head -20
