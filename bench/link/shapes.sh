#!/usr/bin/env bash
# How the link grows on the shapes programs have, for one or more builds side
# by side: per link the processor time (user + sys seconds), the peak resident
# set (MB) and, with INSNS=1, the instructions it executes (callgrind of
# ravbind -noprelink; only for links of less than INSNS_LIMIT seconds, 10 by
# default, as callgrind is some 50 times slower), then the ratios and growth
# exponents (t2/t1 = (n2/n1)^e: 1 is linear, 2 quadratic; from instructions
# where both figures have them, else from seconds).  The shapes (bench/link/gen_units.py):
#
#   rt      a program of 100, 300 and 1,000 units each with a loop, a switch,
#           double arithmetic and divisions, so that every unit calls the same
#           seven runtime routines (the kxb runtime library of the first
#           build): the plain objects linked plainly, the -goptimize objects
#           linked plainly and with -optimize
#   units   the same links of today's three-function units (no runtime calls)
#   strtab  one initializer of N string literals (12,500 to 100,000): its
#           -goptimize object linked with -optimize -entry=_main, plainly, and
#           plainly with a map (-list: the Symbol List of N local symbols),
#           and the plain object (whose unit information still lists its N
#           local symbols) linked plainly
#   gotos   one function of N gotos (2,500 to 10,000): the plain object's
#           link, the -goptimize object's plain link and -optimize link
#   funcs   one unit of N one-line functions (2,500 to 20,000), main calling
#           the first: the -goptimize object linked with the register pass
#           (-optimize=register, whose set-up makes every function's list of
#           callers) and with the stack information file (-stack, a name and
#           a callee entry per function)
#
#   bench/link/shapes.sh <bin-dir> [bin-dir...]
# SHAPES="rt strtab" picks shapes; RT_SIZES, STRTAB_SIZES, GOTO_SIZES, FUNC_SIZES replace
# the sizes; REPEATS=N (1) takes the least time of N runs, the builds taking
# turns.  The objects are compiled once, by the first build's kxc; set
# KX_LINK_WORK to keep them between runs.  Built, not run by CI: run it on a
# quiet machine or under taskset -c N.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
[ $# -ge 1 ] || { echo "usage: $0 <bin-dir> [bin-dir...]" >&2; exit 2; }
bins=()
for b in "$@"; do bins+=("$(cd "$b" && pwd)"); done
shapes=${SHAPES:-rt units strtab gotos funcs}
rt_sizes=${RT_SIZES:-100 300 1000}
strtab_sizes=${STRTAB_SIZES:-12500 25000 50000 100000}
goto_sizes=${GOTO_SIZES:-2500 5000 10000}
func_sizes=${FUNC_SIZES:-2500 5000 10000 20000}
repeats=${REPEATS:-1}
limit=${INSNS_LIMIT:-10}
work=${KX_LINK_WORK:-$(mktemp -d /tmp/kx_link_shapes.XXXXXX)}
mkdir -p "$work/tmp"
export KXC_LIB=${bins[0]} KXC_TMP=$work/tmp

compile() {  # compile <source.c> [plain]: <base>.g.obj -goptimize (and <base>.p.obj)
    local c=$1 b=${1%.c}
    [ -f "$b.g.obj" ] || "$KXC_LIB/kxc" -nologo -cpu=kxb -optimize=1 -goptimize "$c" -objectfile="$b.g.obj" > /dev/null
    [ -z "${2:-}" ] || [ -f "$b.p.obj" ] || "$KXC_LIB/kxc" -nologo -cpu=kxb -optimize=1 "$c" -objectfile="$b.p.obj" > /dev/null
}
export -f compile
[ -f "$work/kxb.lib" ] || python3 "$root/bench/link/gen_units.py" rtlib "${bins[0]}/srclib.pak" kxb "$work/kxb.lib"
for s in $shapes; do
    case $s in
    rt | units)
        for u in $rt_sizes; do
            [ -d "$work/$s$u" ] || python3 "$root/bench/link/gen_units.py" "${s/rt/rtunits}" "$u" "$work/$s$u"
        done ;;
    strtab) for n in $strtab_sizes; do
            [ -f "$work/strtab$n.c" ] || python3 "$root/bench/link/gen_units.py" strtab "$n" "$work/strtab$n.c"
        done ;;
    gotos) for n in $goto_sizes; do
            [ -f "$work/gotos$n.c" ] || python3 "$root/bench/link/gen_units.py" gotos "$n" "$work/gotos$n.c"
        done ;;
    funcs) for n in $func_sizes; do
            [ -f "$work/funcs$n.c" ] || python3 "$root/bench/link/gen_units.py" funcs "$n" "$work/funcs$n.c"
        done ;;
    *) echo "unknown shape $s" >&2; exit 2 ;;
    esac
done
find "$work" -name 'funcs*.c' -print0 | xargs -0 -r -P "${KX_JOBS:-6}" -I{} bash -c 'compile "$1"' _ {}
find "$work" -name '*.c' ! -name 'funcs*' -print0 | xargs -0 -r -P "${KX_JOBS:-6}" -I{} bash -c 'compile "$1" plain' _ {}

# measure <ravbind> <arguments...>: "seconds MB [instructions]" of one link in
# $work/tmp (its output thrown away); "failed" for a link that fails.
measure() {
    local program=$1 best="" kb=0 i
    shift
    for i in $(seq "$repeats"); do
        if ! (cd "$work/tmp" && /usr/bin/time -o "$work/time.txt" -f '%U %S %M' "$program" "$@" > /dev/null 2>&1); then
            echo failed
            return
        fi
        local u s k t
        read -r u s k < <(tail -n 1 "$work/time.txt")
        t=$(echo "$u + $s" | bc -l)
        if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
        kb=$k
    done
    local insns=""
    if [ -n "${INSNS:-}" ] && [ "$(echo "$best < $limit" | bc -l)" = 1 ]; then
        rm -f "$work/cg.out"
        (cd "$work/tmp" && valgrind --tool=callgrind --dump-instr=no --callgrind-out-file="$work/cg.out" \
            "$program" -noprelink "$@" > /dev/null 2>&1) || true
        insns=$(awk '/^summary:/ { print $2 }' "$work/cg.out" 2> /dev/null)
    fi
    printf '%.2f %d %s\n' "$best" $((kb / 1024)) "$insns"
}
declare -A fig
# row <key> <label> <ravbind arguments...>: one line, a cell per build
row() {
    local key=$1 label=$2 k
    shift 2
    printf '%-44s' "$label"
    for k in "${!bins[@]}"; do
        local m s mb ins
        m=$(measure "${bins[$k]}/ravbind" -nologo "$@")
        fig[$k,$key]=$m
        read -r s mb ins <<< "$m"
        printf '  %7ss %5sMB %9s' "$s" "${mb:-}" "${ins:+$(awk -v i="$ins" 'BEGIN { printf "%.1fM", i / 1e6 }')}"
    done
    printf '\n'
}
value() {  # value <build> <key> <other key>: the instructions where both were counted, else seconds
    local s mb ins s2 mb2 ins2
    read -r s mb ins <<< "${fig[$1,$2]:-failed}"
    read -r s2 mb2 ins2 <<< "${fig[$1,$3]:-failed}"
    if [ -n "$ins" ] && [ -n "$ins2" ]; then echo "$ins"; else echo "$s"; fi
}
# derived <label> <awk expression over a and b> <key a> <key b> [n1 n2]
derived() {
    local label=$1 k
    printf '%-44s' "$label"
    for k in "${!bins[@]}"; do
        printf '  %28s' "$(awk -v a="$(value "$k" "$3" "$4")" -v b="$(value "$k" "$4" "$3")" -v n1="${5:-1}" -v n2="${6:-1}" \
            "BEGIN { if (a + 0 > 0 && b + 0 > 0) printf \"%.2f\", $2; else printf \"-\" }")"
    done
    printf '\n'
}
ratio() { derived "$1" 'a / b' "$2" "$3"; }
memory_ratio() {  # memory_ratio <label> <key a> <key b>: the peaks' ratio
    local label=$1 k
    printf '%-44s' "$label"
    for k in "${!bins[@]}"; do
        local s mb ins s2 mb2 ins2
        read -r s mb ins <<< "${fig[$k,$2]:-failed}"
        read -r s2 mb2 ins2 <<< "${fig[$k,$3]:-failed}"
        printf '  %28s' "$(awk -v a="${mb:-0}" -v b="${mb2:-0}" 'BEGIN { if (a > 0 && b > 0) printf "%.2f", a / b; else printf "-" }')"
    done
    printf '\n'
}
exponent() { derived "$1" 'log(b / a) / log(n2 / n1)' "$2" "$3" "$4" "$5"; }

printf '%-44s' "link"
for b in "${bins[@]}"; do printf '  %28s' "$(basename "$(dirname "$b")")/$(basename "$b")"; done
printf '\n'
start=(-form=absolute -start=P,C/1000,D,B/8000000)
for s in $shapes; do
    case $s in
    rt | units)
        echo "== $s: a program of units (-entry=_main)"
        first="" last=""
        for u in $rt_sizes; do
            for kind in p g; do
                eval "objs_$kind=(\"\$work/\$s\$u/main.$kind.obj\")"
                for i in $(seq 0 $((u - 1))); do eval "objs_$kind+=(\"\$work/\$s\$u/\${s:0:1}\$i.$kind.obj\")"; done
            done
            row "$s-plain-$u" "$u units, plain objects, plain link" "${objs_p[@]}" -library="$work/kxb.lib" \
                "${start[@]}" -entry=_main -output=l.abs
            row "$s-gplain-$u" "$u units, -goptimize objects, plain link" "${objs_g[@]}" -library="$work/kxb.lib" \
                "${start[@]}" -entry=_main -output=l.abs
            row "$s-opt-$u" "$u units, -goptimize objects, -optimize" "${objs_g[@]}" -library="$work/kxb.lib" \
                "${start[@]}" -entry=_main -optimize -output=l.abs
            ratio "$u units: -optimize / plain objects' link" "$s-opt-$u" "$s-plain-$u"
            memory_ratio "$u units: peak of -optimize / plain" "$s-opt-$u" "$s-plain-$u"
            [ -n "$first" ] || first=$u
            last=$u
        done
        ratio "-optimize: $last units / $first" "$s-opt-$last" "$s-opt-$first"
        exponent "exponent of -optimize, $first to $last" "$s-opt-$first" "$s-opt-$last" "$first" "$last"
        exponent "exponent of the plain link, $first to $last" "$s-plain-$first" "$s-plain-$last" "$first" "$last"
        ;;
    strtab)
        echo "== strtab: one initializer of N string literals (-goptimize object)"
        first="" last=""
        for n in $strtab_sizes; do
            o="$work/strtab$n.g.obj"
            row "st-opt-$n" "N=$n, -optimize -entry=_main" "$o" "${start[@]}" -optimize -entry=_main -output=l.abs
            row "st-plain-$n" "N=$n, plain" "$o" "${start[@]}" -output=l.abs
            row "st-map-$n" "N=$n, plain with a map (-list)" "$o" "${start[@]}" -list=l.map -output=l.abs
            row "st-pplain-$n" "N=$n, plain object, plain" "$work/strtab$n.p.obj" "${start[@]}" -output=l.abs
            ratio "N=$n: -optimize / plain" "st-opt-$n" "st-plain-$n"
            [ -n "$first" ] || first=$n
            last=$n
        done
        for w in opt plain map pplain; do
            exponent "exponent of $w, $first to $last" "st-$w-$first" "st-$w-$last" "$first" "$last"
        done
        ;;
    gotos)
        echo "== gotos: one function of N gotos"
        first="" last=""
        for n in $goto_sizes; do
            row "go-p-$n" "N=$n, plain object, plain link" "$work/gotos$n.p.obj" "${start[@]}" -output=l.abs
            row "go-plain-$n" "N=$n, -goptimize object, plain link" "$work/gotos$n.g.obj" "${start[@]}" -output=l.abs
            row "go-opt-$n" "N=$n, -goptimize object, -optimize" "$work/gotos$n.g.obj" "${start[@]}" -optimize \
                -output=l.abs
            ratio "N=$n: -optimize / plain object's link" "go-opt-$n" "go-p-$n"
            ratio "N=$n: -optimize / -goptimize plain link" "go-opt-$n" "go-plain-$n"
            memory_ratio "N=$n: peak of -optimize / plain object's" "go-opt-$n" "go-p-$n"
            [ -n "$first" ] || first=$n
            last=$n
        done
        exponent "exponent of -optimize, $first to $last" "go-opt-$first" "go-opt-$last" "$first" "$last"
        ;;
    funcs)
        echo "== funcs: one unit of N one-line functions (-goptimize object, -entry=_main)"
        first="" last=""
        for n in $func_sizes; do
            o="$work/funcs$n.g.obj"
            row "fn-reg-$n" "N=$n, -optimize=register" "$o" "${start[@]}" -entry=_main -optimize=register -output=l.abs
            row "fn-stack-$n" "N=$n, plain with -stack" "$o" "${start[@]}" -entry=_main -stack -output=l.abs
            [ -n "$first" ] || first=$n
            last=$n
        done
        for w in reg stack; do
            exponent "exponent of $w, $first to $last" "fn-$w-$first" "fn-$w-$last" "$first" "$last"
        done
        ;;
    esac
done
[ -n "${KX_LINK_WORK:-}" ] || rm -rf "$work"
