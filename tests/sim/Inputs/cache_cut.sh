# Links cachecutwalk.c, cachecold.c and cachecutstep.c in this order, runs
# the module with a 1 KB cache and its call profile, links it again with the
# profile and runs that; the link options given come in both links.  Prints
# whether the misses fell (and whether the module is the same), whether the
# hot pair moved, the functions whose literal loads got a new displacement,
# the units of the code section's pieces and the functions in address order.
# Ends with 1 when a step fails or the two runs' outputs differ.  With
# CUT_DEFINE set the units are compiled with that macro defined; with
# CUT_DEBUG set they are compiled and linked with debugging information.
# sh cache_cut.sh <kxbin> <kxsim> <library folder> <tests/sim> <work> <name> [link option]...
bin=$1 sim=$2 lib=$3 src=$4 work=$5 n=$6
shift 6
mkdir -p "$work/tmp" && cd "$work" || exit 1
# The cuts and the parted literal loads below depend on where the units'
# code falls: the units keep the layout they were made for, with the
# statements beside the frame updates left in the prolog and epilog blocks.
for u in cutwalk cold cutstep; do
    [ -f $u.obj ] && continue
    env KXC_LIB="$bin" KXC_TMP="$work/tmp" ORVEL_OPTS="-Pback,no_retry -Plopt,move_stmt_from_prolog_epilog=FALSE" "$bin/kxc" -nologo -cpu=kxb -endian=big \
        -optimize=1 -goptimize ${CUT_DEBUG:+-debug} -code=machinecode ${CUT_DEFINE:+-define=$CUT_DEFINE} -include="$src/programs" \
        -objectfile=$u.obj "$src/Inputs/cache$u.c" > /dev/null || exit 1
done
# With HOP defined, the constant names last by P's section symbol and offset.
if [ "$CUT_DEFINE" = HOP ] && [ ! -f hop.obj ]; then
    mv cutstep.obj hop.obj || exit 1
    section=$(llvm-readelf -s hop.obj | awk '$4 == "SECTION" && $8 == "P" { sub(/:/, "", $1); print $1 }')
    last=$(llvm-readelf -s hop.obj | awk '$8 == "_last" { print $2 }')
    [ -n "$section" ] && [ -n "$last" ] || exit 1
    python3 "$src/../ravbind/Inputs/elfpatch.py" hop.obj cutstep.obj rel:.relaC:0:sym=$section word:.relaC:8=0x$last || exit 1
    last=$(printf %x 0x$last)
    llvm-readelf -r cutstep.obj | grep -q " P + $last\$" || exit 1
fi
link="$bin/ravbind -nologo $lib/stc.obj $lib/io.obj $lib/out.obj cutwalk.obj cold.obj cutstep.obj
    -library=$lib/c.lib -form=absolute -start=P,C,D,R,B/1000,S/100000 -entry=_start ${CUT_DEBUG:+-debug} $*"
$link -output=$n.abs -list=$n -show=symbol > /dev/null || exit 1
"$sim" -cpu=kxb -icache=1024,32 -callprofile=$n.pro $n.abs > $n.out 2> $n.err || exit 1
$link -output=$n-p.abs -list=$n-p -show=symbol -profile=$n.pro -cachesize=Size=8,Align=20 \
    -investigate=OPT_CACHE=104,OPT_CACHE=108 > $n-p.txt || exit 1
"$sim" -cpu=kxb -icache=1024,32 $n-p.abs > $n-p.out 2> $n-p.err || exit 1
cmp $n.out $n-p.out || exit 1
before=$(sed -n 's/.* \([0-9]*\) instruction-cache misses/\1/p' $n.err)
after=$(sed -n 's/.* \([0-9]*\) instruction-cache misses/\1/p' $n-p.err)
if [ "$after" -lt "$before" ]; then fell=FELL; else fell="NOT $before $after"; fi
if cmp -s $n.abs $n-p.abs; then echo "$n $fell, the same module"; else echo "$n $fell"; fi
if grep -A1 '^_walk , _step' $n-p.txt | grep -q '^move ok!$'; then echo "walk, step: moved"; else echo "walk, step: not moved"; fi
sed -n 's/^FNC(\([^:]*\):.*BEFORE_DISP(\([0-9a-f]*\)(.*AFTER_DISP(\([0-9a-f]*\)(.*/\1 \2 \3/p' $n-p.txt |
    awk '$2 != $3 && !seen[$1]++ { names = names " " $1 } END { print "loads written anew:" names }'
awk '/^SECTION=/ { p = $0 == "SECTION=P" } p && /^FILE=/ { sub(/^FILE=/, ""); n = split($0, w, "/"); printf "%s ", w[n] } END { print "" }' $n-p.map
awk '/^  _[a-z]+$/ { name = $1; next } name ~ /^_(main|both|mark|walk|cold|first|step|last)$/ && / func / { print $1, name } { name = "" }' $n-p.map | sort | awk '{ printf "%s ", $2 } END { print "" }'
