# cachepair.c with a constant in C that holds walk's address, written the
# way an assembler names a local address: by P's section symbol and walk's
# offset.  Links it without and with its call profile and runs both; prints
# whether the misses fell and whether the constant still calls walk (the
# two outputs equal).  Ends with 1 when a step fails.
# sh cache_sect.sh <kxbin> <kxsim> <library folder> <tests> <work>
bin=$1 sim=$2 lib=$3 tests=$4 work=$5
mkdir -p "$work/tmp" && cd "$work" || exit 1
sed -e 's/^int main(void)/unsigned int (*const hop)(unsigned int) = walk;\n\nint main(void)/' \
    -e 's/put_hex(walk(17u));/put_hex(hop(17u));/' "$tests/sim/programs/cachepair.c" > sect.c
env KXC_LIB="$bin" KXC_TMP="$work/tmp" "$bin/kxc" -nologo -cpu=kxb -endian=big -optimize=1 -goptimize \
    -code=machinecode -include="$tests/sim/programs" -objectfile=c.obj sect.c > /dev/null || exit 1
section=$(llvm-readelf -s c.obj | awk '$4 == "SECTION" && $8 == "P" { sub(/:/, "", $1); print $1 }')
walk=$(llvm-readelf -s c.obj | awk '$8 == "_walk" { print $2 }')
[ -n "$section" ] && [ -n "$walk" ] || exit 1
walk=$(printf %x 0x$walk)
python3 "$tests/ravbind/Inputs/elfpatch.py" c.obj sect.obj rel:.relaC:0:sym=$section word:.relaC:8=0x$walk || exit 1
llvm-readelf -r sect.obj | grep -c " P + $walk\$"
link="$bin/ravbind -nologo $lib/stc.obj $lib/io.obj $lib/out.obj sect.obj -library=$lib/c.lib -form=absolute
    -start=P,C,D,R,B/1000,S/100000 -entry=_start"
$link -output=plain.abs > /dev/null || exit 1
"$sim" -cpu=kxb -icache=1024,32 -callprofile=plain.pro plain.abs > plain.out 2> plain.err || exit 1
$link -output=placed.abs -profile=plain.pro -cachesize=Size=8,Align=20 -investigate=OPT_CACHE=104 > placed.txt || exit 1
grep -E '^(_walk , _step|move ok)' placed.txt | head -2
"$sim" -cpu=kxb -icache=1024,32 placed.abs > placed.out 2> placed.err
before=$(sed -n 's/.* \([0-9]*\) instruction-cache misses/\1/p' plain.err)
after=$(sed -n 's/.* \([0-9]*\) instruction-cache misses/\1/p' placed.err)
if [ "$after" -lt "$before" ]; then echo FELL; else echo "NOT $before $after"; fi
if cmp -s plain.out placed.out; then echo "the same output"; else echo "OUTPUTS DIFFER"; exit 1; fi
