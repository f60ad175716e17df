#!/usr/bin/env bash
# How the link of -goptimize objects grows with the work: the processor time
# (user + system) of ravbind on generated C units (bench/link/gen_units.py),
# each link beside its plain link, for one or more builds side by side.
#
#   a program of 100, 300 and 1,000 units: the plain objects linked plainly,
#     the -goptimize objects linked plainly and with -optimize; the ratio of
#     the optimizing link to the plain one, and of 1,000 units to 100
#   one unit of N one-line functions, one function of N gotos, one unit of
#     M strings: the plain object's link beside the -goptimize object's link
#     without and with -optimize
#
#   bench/link/growth.sh [-n N] [-m M] <bin-dir> [bin-dir...]   (N 10000, M 100000)
# The objects are compiled once, by the first build's kxc; set KX_LINK_WORK to
# keep them between runs.  Run it on a quiet machine, under taskset -c N, or
# with INSNS=1 for the instructions of each link (steady on a loaded machine).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
n=10000
m=100000
while getopts n:m: o; do
    case $o in
    n) n=$OPTARG ;;
    m) m=$OPTARG ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || { echo "usage: $0 [-n N] [-m M] <bin-dir> [bin-dir...]" >&2; exit 2; }
bins=()
for b in "$@"; do bins+=("$(cd "$b" && pwd)"); done
work=${KX_LINK_WORK:-$(mktemp -d /tmp/kx_link_growth.XXXXXX)}
mkdir -p "$work/tmp"
export KXC_LIB=${bins[0]} KXC_TMP=$work/tmp

compile() {  # compile <source.c>: <base>.p.obj plain, <base>.g.obj -goptimize
    local c=$1 b=${1%.c}
    [ -f "$b.g.obj" ] && return 0
    "$KXC_LIB/kxc" -nologo -cpu=kxb -optimize=1 "$c" -objectfile="$b.p.obj" > /dev/null
    "$KXC_LIB/kxc" -nologo -cpu=kxb -optimize=1 -goptimize "$c" -objectfile="$b.g.obj" > /dev/null
}
export -f compile

for u in 100 300 1000; do
    [ -d "$work/u$u" ] || python3 "$root/bench/link/gen_units.py" units $u "$work/u$u"
done
[ -f "$work/funcs.c" ] || python3 "$root/bench/link/gen_units.py" funcs "$n" "$work/funcs.c"
[ -f "$work/gotos.c" ] || python3 "$root/bench/link/gen_units.py" gotos "$n" "$work/gotos.c"
[ -f "$work/strings.c" ] || python3 "$root/bench/link/gen_units.py" strings "$m" "$work/strings.c"
find "$work" -name '*.c' -print0 | xargs -0 -P "${KX_JOBS:-4}" -I{} bash -c 'compile "$1"' _ {}

seconds() {  # seconds <ravbind arguments...>: the processor time of one link
    # time writes its figures to a file of their own (the link's output is
    # thrown away); a link that fails has no figure.  With INSNS=1 the figure
    # is the instructions the link executes (callgrind; the prelinker does not
    # start under valgrind, so the link runs with -noprelink).
    if [ -n "${INSNS:-}" ]; then
        local program=$1
        shift
        rm -f "$work/cg.out"
        if valgrind --tool=callgrind --dump-instr=no --callgrind-out-file="$work/cg.out" \
            "$program" -noprelink "$@" > /dev/null 2> /dev/null; then
            awk '/^summary:/ { printf "%.1fM", $2 / 1e6 }' "$work/cg.out"
        else
            printf 'failed'
        fi
        return
    fi
    if /usr/bin/time -o "$work/time.txt" -f '%U %S' "$@" > /dev/null 2> /dev/null; then
        awk '{ printf "%.2f", $1 + $2 }' "$work/time.txt"
    else
        printf 'failed'
    fi
}
cell() { if [ "$1" = failed ] || [ -n "${INSNS:-}" ]; then printf '%28s' "$1"; else printf '%27ss' "$1"; fi; }
ratio() { awk -v a="${1%M}" -v b="${2%M}" 'BEGIN { printf "%.1f", (b > 0 ? a / b : 0) }'; }

start=(-form=absolute -start=P,C/1000,D,B/8000000)
printf '%-34s' "link"
for b in "${bins[@]}"; do printf '%28s' "$(basename "$(dirname "$b")")/$(basename "$b")"; done
printf '\n'
declare -A opt plain
for u in 100 300 1000; do
    for kind in p-plain g-plain g-optimize; do
        printf '%-34s' "$u units, ${kind/-/ objects, } link"
        for k in "${!bins[@]}"; do
            b=${bins[$k]}
            objs=("$work/u$u/main.${kind%%-*}.obj")
            for i in $(seq 0 $((u - 1))); do objs+=("$work/u$u/u$i.${kind%%-*}.obj"); done
            extra=()
            [ "${kind#*-}" = optimize ] && extra=(-optimize)
            s=$(cd "$work/tmp" && seconds "$b/ravbind" -nologo "${objs[@]}" "${start[@]}" -entry=_main "${extra[@]}" -output=l.abs)
            [ $kind = p-plain ] && plain[$k,$u]=$s
            [ $kind = g-optimize ] && opt[$k,$u]=$s
            cell "$s"
        done
        printf '\n'
    done
done
printf '%-34s' "1,000 units: optimize / plain"
for k in "${!bins[@]}"; do printf '%28s' "$(ratio "${opt[$k,1000]}" "${plain[$k,1000]}")"; done
printf '\n%-34s' "optimize: 1,000 units / 100"
for k in "${!bins[@]}"; do printf '%28s' "$(ratio "${opt[$k,1000]}" "${opt[$k,100]}")"; done
printf '\n'
for one in funcs gotos strings; do
    for kind in p-plain g-plain g-optimize; do
        printf '%-34s' "$one, ${kind/-/ object, } link"
        for b in "${bins[@]}"; do
            extra=()
            [ "${kind#*-}" = optimize ] && extra=(-optimize)
            s=$(cd "$work/tmp" && seconds "$b/ravbind" -nologo "$work/$one.${kind%%-*}.obj" "${start[@]}" "${extra[@]}" -output=l.abs)
            cell "$s"
        done
        printf '\n'
    done
done
[ -n "${KX_LINK_WORK:-}" ] || rm -rf "$work"
