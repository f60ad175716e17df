#!/usr/bin/env bash
# Links the same objects with two builds of ravbind and compares the linked
# modules byte for byte, so that a change meant to make the link-time
# optimizer faster can be shown to write the same modules.  The sets: the
# program suite of tests/sim compiled with -goptimize (kxb, both byte orders,
# -optimize=0 and 1) linked with and without -optimize, and the generated
# units of bench/link/gen_units.py (a program of many units, one of many
# units that call the runtime library's routines, one unit of many
# functions, one of many gotos, one of many strings, a string table).  Prints one line per
# module that differs and the count of modules compared.
#
#   bench/link/same_links.sh <before bin-dir> <after bin-dir> [units] [work-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
before=$(cd "$1" && pwd)
after=$(cd "$2" && pwd)
units=${3:-300}
work=${4:-$(mktemp -d /tmp/kx_same_links.XXXXXX)}
mkdir -p "$work/tmp"
export KXC_LIB=$before KXC_TMP=$work/tmp
kxsim=${KXSIM:-$after/../testbin/kxsim}
# Without the simulator the runner compiles no program and only the
# generated units would be compared: say so rather than pass.
[ -x "$kxsim" ] || { echo "same_links.sh: no simulator at $kxsim (set KXSIM)" >&2; exit 2; }
same=0
differ=0

compare() {  # compare <folder> <name> <ravbind arguments...>
    local d=$1 name=$2
    shift 2
    (cd "$d" && "$before/ravbind" -nologo "$@" -output="$name.before.abs" > /dev/null 2>&1) || true
    (cd "$d" && "$after/ravbind" -nologo "$@" -output="$name.after.abs" > /dev/null 2>&1) || true
    if [ -f "$d/$name.before.abs" ] && cmp -s "$d/$name.before.abs" "$d/$name.after.abs"; then
        same=$((same + 1))
    elif [ ! -f "$d/$name.before.abs" ] && [ ! -f "$d/$name.after.abs" ]; then
        same=$((same + 1))
    else
        differ=$((differ + 1))
        echo "differs: $d/$name"
    fi
}

# The program suite, compiled once by the simulator's runner (its folders keep
# the objects and the library of each model and byte order).
if [ ! -d "$work/sim" ]; then
    python3 "$root/tests/sim/run_programs.py" --kxbin "$before" --kxsim "$kxsim" \
        --runtime "$root/runtime" --programs "$root/tests/sim/programs" --work "$work/sim" --object \
        --configs kxb-big-O0,kxb-big-O1,kxb-little-O1 --jobs "${KX_JOBS:-6}" > "$work/sim.txt" 2>&1 || true
fi
for obj in "$work"/sim/*/kxb-*/p.obj; do
    d=$(dirname "$obj")
    cfg=$(basename "$d")
    order=${cfg#kxb-}
    order=${order%-O*}
    lib="$work/sim/lib-kxb-$order"
    for opt in plain optimize; do
        extra=()
        [ $opt = optimize ] && extra=(-optimize)
        compare "$d" "$opt" "$lib/stc.obj" "$lib/io.obj" "$lib/out.obj" p.obj -library="$lib/c.lib" -form=absolute \
            -start=P,C,D,R,B/1000,S/100000 -entry=_start "${extra[@]}"
    done
done

# The generated units.
gen=$work/gen
if [ ! -d "$gen" ]; then
    mkdir -p "$gen"
    python3 "$root/bench/link/gen_units.py" units "$units" "$gen/units"
    python3 "$root/bench/link/gen_units.py" funcs 2000 "$gen/funcs.c"
    python3 "$root/bench/link/gen_units.py" gotos 2000 "$gen/gotos.c"
    python3 "$root/bench/link/gen_units.py" strings 20000 "$gen/strings.c"
    python3 "$root/bench/link/gen_units.py" rtunits "$units" "$gen/rtunits"
    python3 "$root/bench/link/gen_units.py" strtab 20000 "$gen/strtab.c"
    python3 "$root/bench/link/gen_units.py" rtlib "$before/srclib.pak" kxb "$gen/kxb.lib"
    find "$gen" -name '*.c' -print0 | xargs -0 -P "${KX_JOBS:-6}" -I{} sh -c \
        '"$KXC_LIB/kxc" -nologo -cpu=kxb -optimize=1 -goptimize "$1" -objectfile="${1%.c}.obj" > /dev/null 2>&1' _ {}
fi
objs=()
rtobjs=()
for i in $(seq 0 $((units - 1))); do
    objs+=("units/u$i.obj")
    rtobjs+=("rtunits/r$i.obj")
done
start=(-form=absolute -start=P,C/1000,D,B/8000000)
for opt in plain optimize; do
    extra=()
    [ $opt = optimize ] && extra=(-optimize)
    compare "$gen" "units-$opt" units/main.obj "${objs[@]}" "${start[@]}" -entry=_main "${extra[@]}"
    compare "$gen" "rtunits-$opt" rtunits/main.obj "${rtobjs[@]}" -library=kxb.lib "${start[@]}" -entry=_main \
        "${extra[@]}"
    for one in funcs gotos strings strtab; do compare "$gen" "$one-$opt" $one.obj "${start[@]}" "${extra[@]}"; done
    compare "$gen" "strtab-entry-$opt" strtab.obj "${start[@]}" -entry=_main "${extra[@]}"
done
# The maps (-list) of the string table and of the runtime units, less their
# first line (the date).
for m in strtab rtunits; do
    args=(../strtab.obj)
    [ $m = rtunits ] && args=(../rtunits/main.obj "${rtobjs[@]/#/../}" -library=../kxb.lib -entry=_main)
    for b in before after; do
        mkdir -p "$gen/map-$b"
        bin=$before
        [ $b = after ] && bin=$after
        (cd "$gen/map-$b" && "$bin/ravbind" -nologo "${args[@]}" "${start[@]}" -list=$m.map -output=$m.abs \
            > /dev/null 2>&1) || true
    done
    if [ -f "$gen/map-before/$m.map" ] && cmp -s <(tail -n +2 "$gen/map-before/$m.map") <(tail -n +2 "$gen/map-after/$m.map"); then
        same=$((same + 1))
    else
        differ=$((differ + 1))
        echo "differs: $gen/map-*/$m.map"
    fi
done
echo "$((same + differ)) modules compared, $same the same, $differ differ (work: $work)"
[ $differ -eq 0 ]
