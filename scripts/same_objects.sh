#!/bin/bash
# Compiles every program of the simulator's suite into objects with the
# programs of one build folder's bin/, or compares two such sets, so that a
# change of the back end that should alter no code can show it alters no byte.
#
# The set is smaller than same_output.sh's (objects only, three models, both
# optimization levels) so that it can be run after every step of a refactor:
# kxb big, kxg little and kxbf little, at -optimize=0 and 1.
#
# Usage: scripts/same_objects.sh build BIN-DIR OUT-DIR
#        scripts/same_objects.sh compare OUT-DIR-A OUT-DIR-B
# JOBS sets the number of compilations run at once (default 3).  The objects
# name their source and object by full path, so every set is compiled in one
# work folder (WORK, default /tmp/kx-same-objects; one build at a time) and
# then moved to OUT-DIR.
set -u
here=$(cd "$(dirname "$0")/.." && pwd)

targets=("kxb big" "kxg little" "kxbf little")

build() {
    local bin=$(cd "$1" && pwd) dest=$2 work=${WORK:-/tmp/kx-same-objects}
    exec 9> "$work.lock"
    flock -n 9 || { echo "another build uses $work" >&2; exit 1; }
    rm -rf "$work" && mkdir -p "$work/src" "$work/out" "$work/tmp"
    local f
    # Fixed names in one folder of the set, so that texts naming the source
    # are the same whatever the checkout.
    for f in "$here"/tests/sim/programs/*.c "$here"/tests/sim/programs/*.h; do cp "$f" "$work/src/"; done
    {
        local unit t opt
        for unit in "$work"/src/*.c; do
            unit=$(basename "$unit" .c)
            for t in "${targets[@]}"; do
                for opt in 0 1; do echo "$unit ${t% *} ${t#* } $opt"; done
            done
        done
    } | xargs -P "${JOBS:-3}" -L 1 "$0" one "$bin" "$work"
    rm -rf "$work/tmp" "$dest" && mkdir -p "$(dirname "$dest")" && mv "$work" "$dest"
    echo "built $(ls "$dest"/out | wc -l) files into $dest"
}

one() {
    local bin=$1 dest=$2 unit=$3 model=$4 order=$5 opt=$6
    local name="$unit.$model.$order.O$opt" tmp="$dest/tmp/$unit.$model.$order.O$opt"
    mkdir -p "$tmp"
    cd "$dest/src" || exit 1
    env KXC_LIB="$bin" KXC_TMP="$tmp" PATH="$bin:$PATH" "$bin/kxc" -nologo -cpu="$model" -endian="$order" \
        -optimize="$opt" -objectfile="$dest/out/$name.obj" "$unit.c" > "$dest/out/$name.log" 2>&1
    echo "status $?" >> "$dest/out/$name.log"
    rm -rf "$tmp"
    # an object carries its time of compilation (yyyymmddhhmmss)
    [ -f "$dest/out/$name.obj" ] && perl -0777 -pi -e 's/20\d{12}/00000000000000/g' "$dest/out/$name.obj"
    return 0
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
compare) compare "$2" "$3" ;;
*) echo "usage: $0 build BIN-DIR OUT-DIR | compare OUT-DIR-A OUT-DIR-B" >&2; exit 2 ;;
esac
