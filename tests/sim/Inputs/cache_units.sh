# Links the units cachewalk.c, cachestep.c and cachecold.c in each order
# given, runs the module with a 1 KB cache and its call profile, links it
# again with the profile and runs that.  Per order: the order's name,
# whether the misses fell and whether the module is the same, the trace of
# the hot pair, and the units of the code section in address order.  Ends with 1 when a step fails or the two
# runs' outputs differ.  With UNITS_DEBUG set the units are compiled and
# linked with debugging information.
# sh cache_units.sh <kxbin> <kxsim> <library folder> <tests/sim> <work> <order>...
bin=$1 sim=$2 lib=$3 src=$4 work=$5
shift 5
mkdir -p "$work/tmp" && cd "$work" || exit 1
for u in walk step cold; do
    env KXC_LIB="$bin" KXC_TMP="$work/tmp" "$bin/kxc" -nologo -cpu=kxb -endian=big -optimize=1 -goptimize \
        ${UNITS_DEBUG:+-debug} -code=machinecode -include="$src/programs" -objectfile=$u.obj "$src/Inputs/cache$u.c" > /dev/null || exit 1
done
for order in "$@"; do
    set -- $order
    n=$1$2$3
    link="$bin/ravbind -nologo $lib/stc.obj $lib/io.obj $lib/out.obj $1.obj $2.obj $3.obj -library=$lib/c.lib
        -form=absolute -start=P,C,D,R,B/1000,S/100000 -entry=_start ${UNITS_DEBUG:+-debug}"
    $link -output=$n.abs > /dev/null || exit 1
    "$sim" -cpu=kxb -icache=1024,32 -callprofile=$n.pro $n.abs > $n.out 2> $n.err || exit 1
    $link -output=$n-p.abs -list=$n-p -profile=$n.pro -cachesize=Size=8,Align=20 -investigate=OPT_CACHE=104 \
        > $n-p.txt || exit 1
    "$sim" -cpu=kxb -icache=1024,32 $n-p.abs > $n-p.out 2> $n-p.err || exit 1
    cmp $n.out $n-p.out || exit 1
    before=$(sed -n 's/.* \([0-9]*\) instruction-cache misses/\1/p' $n.err)
    after=$(sed -n 's/.* \([0-9]*\) instruction-cache misses/\1/p' $n-p.err)
    if [ "$after" -lt "$before" ]; then fell=FELL; else fell="NOT $before $after"; fi
    if cmp -s $n.abs $n-p.abs; then echo "$n $fell, the same module"; else echo "$n $fell"; fi
    grep -E '^(_walk , _step|move ok)' $n-p.txt | head -2
    awk '/^SECTION=/ { p = $0 == "SECTION=P" } p && /^FILE=/ { sub(/^FILE=/, ""); n = split($0, w, "/"); printf "%s ", w[n] } END { print "" }' $n-p.map
done
