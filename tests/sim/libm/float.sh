#!/bin/sh
# float.sh BIN SRC MODEL ENDIAN FPU LEVEL COUNT [KXC-OPTION...]
# (FROM=14 in the environment: only the functions that work on the bits)
# The variant where double is the single format: builds the C and
# mathematics libraries with kxstdgen for -cpu=MODEL -endian=ENDIAN
# -optimize=LEVEL and the options (-double=float, or -fpu=single on the
# models with a double-precision unit), compiles floatonly.c with
# -define=COUNT=COUNT and the same options, runs it on the simulator and
# compares its output with the host's build (compare.py: ulps per float
# function against the host's float functions, special values, errno, and
# the double functions giving their float forms' bits); then edges.c, the
# edge cases with exact expected values, and fabs.c, fabs and fabsf called
# in every way C allows.
bin=$1 src=$2 model=$3 endian=$4 fpu=$5 level=$6 count=$7
shift 7
root=$src/../../..
work=$PWD/$model-$endian-o$level-float
rm -rf "$work" && mkdir -p "$work/tmp" || exit 1
cd "$work" || exit 1
export KXC_LIB="$bin" KXC_TMP="$work/tmp"
[ "$level" = 1 ] && export ORVEL_OPTS=-Pback,no_retry
opts="-cpu=$model -endian=$endian -optimize=$level $*"
# KX_PROGRAM_OPTIONS: options of the test programs alone (-round=nearest,
# so that their own constants, the arguments, are the host's), not of the
# library, which is built as a user builds it
popts="$opts${KX_PROGRAM_OPTIONS:+ $KX_PROGRAM_OPTIONS}"
# KX_PROGRAM_DEFINES: more macros of the test programs (kxc keeps one
# -define list, so they join the script's own): ROUND_ZERO
pdefs=${KX_PROGRAM_DEFINES:+,$KX_PROGRAM_DEFINES}
kxstdgen -head=ctype,math,mathf,stdio,stdlib,string -output=c.lib $opts > gen.log 2>&1 || { tail -20 gen.log; exit 1; }
asmkx "$root/runtime/start/simstart.src" -nologo -cpu=$model -endian=$endian -assigna=FPU=$fpu -define=_LIBC=1 \
  -object=st.obj > /dev/null || exit 1
asmkx "$root/runtime/start/simio.src" -nologo -cpu=$model -endian=$endian -object=io.obj > /dev/null || exit 1
from=${FROM:-0}
cc -O1 -fno-builtin -DHOST -DCOUNT=$count -DFROM=$from -w -o float.host "$src/floatonly.c" -lm || exit 1
./float.host > float.expected || exit 1
kxc -nologo $popts -define=COUNT=$count,FROM=$from$pdefs "$src/floatonly.c" -object=float.obj > float.log 2>&1 || { cat float.log; exit 1; }
ravbind -nologo st.obj io.obj float.obj -library=c.lib -start=P,C,D,R,B/1000,S/400000 -entry=_start \
  -output=float.abs > float.link 2>&1 || { cat float.link; exit 1; }
kxsim -cpu=$model -steps=400000000000 float.abs > float.out || { echo "floatonly ($opts): status $?"; exit 1; }
python3 "$src/compare.py" float.out float.expected || exit 1
# the edge cases with exact expected values (edges.c checks itself)
kxc -nologo $popts "$src/edges.c" -object=edges.obj > edges.log 2>&1 || { cat edges.log; exit 1; }
ravbind -nologo st.obj io.obj edges.obj -library=c.lib -start=P,C,D,R,B/1000,S/400000 -entry=_start \
  -output=edges.abs > edges.link 2>&1 || { cat edges.link; exit 1; }
kxsim -cpu=$model -steps=400000000 edges.abs || exit 1
# fabs and fabsf as functions beside their built-in forms (fabs.c checks itself)
kxc -nologo $popts "$src/fabs.c" -object=fabs.obj > fabs.log 2>&1 || { cat fabs.log; exit 1; }
ravbind -nologo st.obj io.obj fabs.obj -library=c.lib -start=P,C,D,R,B/1000,S/400000 -entry=_start \
  -output=fabs.abs > fabs.link 2>&1 || { cat fabs.link; exit 1; }
kxsim -cpu=$model -steps=40000000 fabs.abs
