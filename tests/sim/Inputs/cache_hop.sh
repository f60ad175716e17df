# Compiles cachehopmain.c, cachecold.c, cachestep.c and cachehop.c with
# debugging information, assembles cachehopbsr.src, and writes hopl.obj:
# hop's unit with hop_tail's symbol an untyped one, a label inside hop.
# sh cache_hop.sh <kxbin> <tests/sim> <work>
bin=$1 src=$2 work=$3
mkdir -p "$work/tmp" && cd "$work" || exit 1
for u in hopmain cold step hop; do
    env KXC_LIB="$bin" KXC_TMP="$work/tmp" ORVEL_OPTS=-Pback,no_retry "$bin/kxc" -nologo -cpu=kxb -endian=big \
        -optimize=1 -goptimize -debug -code=machinecode -include="$src/programs" -objectfile=$u.obj \
        "$src/Inputs/cache$u.c" > /dev/null || exit 1
done
"$bin/asmkx" "$src/Inputs/cachehopbsr.src" -nologo -cpu=kxb -endian=big -debug -object=hopbsr.obj > /dev/null || exit 1
tail=$(llvm-readelf -s hop.obj | awk '$8 == "_hop_tail" { sub(/:/, "", $1); print $1 }')
[ -n "$tail" ] || exit 1
python3 "$src/../ravbind/Inputs/elfpatch.py" hop.obj hopl.obj sym:$tail:info=0x10
