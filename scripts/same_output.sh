#!/bin/bash
# Builds a fixed set of outputs of the compiler into a folder, or compares
# two such folders, so that a refactor of the back end can show it changes
# no byte of what kxc writes.
#
# The set: every C program of the simulator's suite and every unit of the
# front end's corpus, at both optimization levels, for several models in
# both byte orders, each as an assembly source (-code=asmcode) and as an
# object; for the default model also with debugging information and a
# listing.  The DSP unit's programs are compiled for the DSP models alike.
#
# Linked modules are in the set as well: the simulator suite's runner builds
# and links the DSP programs and a share of the ordinary ones (through the
# assembler, and once from kxc's own objects with the link-time optimizer's
# information), with the C library kxstdgen makes for each model, and the
# linker's end-to-end tests run with every file they leave beside them kept.
#
# Usage: scripts/same_output.sh build BIN-DIR OUT-DIR
#        scripts/same_output.sh compare OUT-DIR-A OUT-DIR-B
# BIN-DIR holds kxc and the programs it starts (build/bin).  Set JOBS for
# the number of compilations run at once (default 4), TESTBIN for the folder
# of the simulator kxsim (default BIN-DIR/../testbin).  The outputs name the
# source by its full path, so every set is compiled in the one work folder
# /tmp/kx-same-output (one build at a time) and then moved to OUT-DIR.
set -u
here=$(cd "$(dirname "$0")/.." && pwd)

targets=(
    "kxb big"
    "kxm big"
    "kxmfpu little"
    "kxe little"
    "kxgldsp little"
    "kxg little"
    "kxbf little"
)
dsp_targets=(
    "kxdsp big"
    "kxdsp little"
    "kxgldsp little"
)

build() {
    local from=$(cd "$1" && pwd) dest=$2 out=/tmp/kx-same-output
    local testbin=$(cd "${TESTBIN:-$from/../testbin}" && pwd)
    exec 9> "$out.lock"
    flock -n 9 || { echo "another build uses $out" >&2; exit 1; }
    rm -rf "$out" && mkdir -p "$out/src" "$out/tmp"
    # The programs run from one folder too: the objects name the folder of
    # the headers kxc finds beside itself.
    local bin=$out/bin
    cp -a "$from" "$bin" && cp -a "$testbin" "$out/testbin"
    # The sources are copied under fixed names, so that texts that name the
    # source file are the same whatever the checkout's folder.
    local f
    for f in "$here"/tests/sim/programs/*.c; do cp "$f" "$out/src/sim-$(basename "$f")"; done
    for f in "$here"/tests/kxcfrt/Inputs/corpus/*.c; do cp "$f" "$out/src/corpus-$(basename "$f")"; done
    for f in "$here"/tests/sim/dsp-programs/*.c; do cp "$f" "$out/src/dsp-$(basename "$f")"; done
    cp "$here"/tests/sim/programs/*.h "$here"/tests/sim/dsp-programs/*.h "$out/src/"
    {
        local t unit opt
        for unit in "$out"/src/*.c; do
            unit=$(basename "$unit" .c)
            if [ "${unit#dsp-}" != "$unit" ]; then
                for t in "${dsp_targets[@]}"; do
                    for opt in 0 1; do echo "$unit ${t% *} ${t#* } $opt plain"; done
                done
                continue
            fi
            for t in "${targets[@]}"; do
                for opt in 0 1; do
                    echo "$unit ${t% *} ${t#* } $opt plain"
                done
            done
            for opt in 0 1; do echo "$unit kxb big $opt debug"; done
        done
    } | xargs -P "${JOBS:-4}" -L 1 "$0" one "$bin" "$out"
    links "$bin" "$out"
    rm -rf "$out/tmp" "$bin" "$out/testbin" "$dest" && mkdir -p "$(dirname "$dest")" && mv "$out" "$dest"
    echo "built $(ls "$dest"/out | wc -l) files into $dest"
}

# One compilation: the outputs, and kxc's messages and status beside them.
one() {
    local bin=$1 out=$2 unit=$3 model=$4 order=$5 opt=$6 kind=$7
    local name="$unit.$model.$order.O$opt.$kind"
    local tmp="$out/tmp/$name"
    mkdir -p "$tmp" "$out/out"
    local base=(-nologo -cpu="$model" -endian="$order" -optimize="$opt")
    local extra=()
    [ "$kind" = debug ] && extra=(-debug -listfile="$name.lis")
    cd "$out/src" || exit 1
    {
        env KXC_LIB="$bin" KXC_TMP="$tmp" PATH="$bin:$PATH" "$bin/kxc" "${base[@]}" "${extra[@]}" \
            -objectfile="$out/out/$name.obj" "$unit.c" 2>&1
        echo "status $?"
        env KXC_LIB="$bin" KXC_TMP="$tmp" PATH="$bin:$PATH" "$bin/kxc" "${base[@]}" -code=asmcode \
            -objectfile="$out/out/$name.src" "$unit.c" 2>&1
        echo "status $?"
    } > "$out/out/$name.log"
    [ -f "$name.lis" ] && mv "$name.lis" "$out/out/"
    rm -rf "$tmp"
    normalize "$out/out/$name".*
}

# The linked modules, with the objects and sources they are linked from and
# the C library of each model; then every file the linker's tests write.
# The simulator runs too (the runner knows no other way), but only what the
# tools wrote is compared.
links() {
    local bin=$1 out=$2 sim=$here/tests/sim work=$2/links
    local testbin=$out/testbin
    run() {
        env ORVEL_OPTS=-Pback,no_retry KX_SIM_CACHE="$out/tmp/sim-cache" \
            python3 "$sim/run_programs.py" --kxbin="$bin" --kxsim="$testbin/kxsim" --runtime="$here/runtime" \
            --jobs="${JOBS:-4}" "$@" > "$out/tmp/run.log" 2>&1 ||
            { echo "the simulator suite's runner failed:" >&2; tail -3 "$out/tmp/run.log" >&2; }
    }
    run --programs="$sim/dsp-programs" --support="$sim/programs" --work="$work/dsp" \
        --configs=kxdsp-big-O0,kxdsp-little-O0,kxdsp-big-O1,kxdsp-little-O1
    run --programs="$sim/programs" --work="$work/programs" --configs=kxb-big-O1,kxmfpu-big-O1,kxg-big-O1
    run --object --programs="$sim/programs" --work="$work/object" --configs=kxb-little-O1
    local f name
    for f in "$work"/*/*/*/p.abs "$work"/*/*/*/p.obj "$work"/*/*/*/p.src "$work"/*/lib-*/c.lib; do
        [ -f "$f" ] || continue
        name=${f#"$work"/}
        cp "$f" "$out/out/link-${name//\//.}"
    done
    python3 /usr/lib/llvm-14/build/utils/lit/lit.py -q --param kx_bin="$bin" --param kx_testbin="$testbin" \
        --param kx_exec_root="$out/lit" --param kx_sim_cache="$out/tmp/sim-cache" "$here/tests/ravbind" > "$out/lit.log" 2>&1
    # Not compared: lit's own record of times, and the copies of programs
    # that a test makes (they are the build's, not the tools' output).
    find "$out/lit" -type f ! -name .lit_test_times.txt ! -name ravbind ! -name '*.ravbind' | sort | while read -r f; do
        name=${f#"$out/lit"/}
        cp "$f" "$out/out/lit-${name//\//.}"
    done
    rm -rf "$work" "$out/lit"
    normalize "$out"/out/link-* "$out"/out/lit-*
}

# What a run stamps is masked, keeping the length: the time of compilation
# in the objects (yyyymmddhhmmss, also as the bytes of a hex dump), the date
# and time in the listings' page heads, the time of each module in a library
# (RAVL: a 20-byte head, then 20-byte entries with the time last), and in the
# linker tests' traces the host addresses of records (to one width: where
# the heap starts is random, and with it the number of digits), the random
# part of temporary names, the date in the head of a generated symbol or jump
# file, and the host addresses an object dump prints for its tables.
normalize() {
    perl -0777 -pi -e '
        s/20\d{12}/00000000000000/g;
        s/(\d{1,2})-[A-Z][a-z]{2}-\d{4} \d\d:\d\d:\d\d/"0" x length($1) . "-Xxx-0000 00:00:00"/ge;
        s/\b32 30 3\d(?: 3\d){11}\b/join(" ", ("30") x 14)/ge;
        if (substr($_, 0, 4) eq "RAVL" && length($_) >= 20) {
            my $little = ord(substr($_, 6, 1)) == 1;
            my $n = unpack($little ? "V" : "N", substr($_, 8, 4));
            for my $i (0 .. $n - 1) {
                my $at = 20 + 20 * $i + 16;
                last if $at + 4 > length($_);
                substr($_, $at, 4) = "\0\0\0\0";
            }
        }
        s/\b0x[0-9a-f]{7,16}\b/0x00000000/g if /OBSymbol::/;
        s/(tamsel)([A-Za-z0-9]{6})\b(?=["\s\/]|$)/$1 . "XXXXXX"/ge;
        s/(GENERATED FILE )\d{4}\.\d\d\.\d\d/${1}0000.00.00/g;
        s/((?:Section table pointer|Table position) +=) 0x[0-9a-f]+/$1 0x00000000/g;
    ' "$@"
}

compare() {
    if diff -r -q "$1/out" "$2/out"; then
        echo "same: $(ls "$1/out" | wc -l) files"
    else
        echo "DIFFERENT"
        return 1
    fi
}

case "${1:-}" in
build) build "$2" "$3" ;;
one) shift; one "$@" ;;
normalize) shift; normalize "$@" ;;
compare) compare "$2" "$3" ;;
*) echo "usage: $0 build BIN-DIR OUT-DIR | compare OUT-DIR-A OUT-DIR-B" >&2; exit 2 ;;
esac
