#!/bin/sh
# run.sh BIN SRC MODEL ENDIAN FPU LEVEL COUNT [KXC-OPTION...]
# Builds the C and mathematics libraries with kxstdgen for -cpu=MODEL
# -endian=ENDIAN -optimize=LEVEL, compiles accuracy.c with -define=COUNT=COUNT,
# runs it on the simulator and compares its output with the host's build
# (compare.py: ulps per function, special values and errno), edges.c,
# the edge cases with exact expected values, and fabs.c, fabs and fabsf
# called in every way C allows; then the
# physics program, compiled at both levels and linked with the same
# library, against its host build.  With PIECES=N in the environment the
# accuracy program runs as N pieces at once (N simulators, each on COUNT/N
# of every function's arguments), and the pieces' outputs are joined in
# order before the comparison.
bin=$1 src=$2 model=$3 endian=$4 fpu=$5 level=$6 count=$7
shift 7
root=$src/../../..
work=$PWD/$model-$endian-o$level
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
pieces=${PIECES:-1}
p=0 pids=
: > acc.out
: > acc.expected
while [ $p -lt $pieces ]; do
  first=$((count * p / pieces)) last=$((count * (p + 1) / pieces))
  range="-DFIRST=$first -DLAST=$last"
  cc -O1 -fno-builtin -DHOST -DCOUNT=$count $range -w -o acc$p.host "$src/accuracy.c" -lm || exit 1
  ./acc$p.host > acc$p.expected || exit 1
  kxc -nologo $popts -define=COUNT=$count,FIRST=$first,LAST=$last$pdefs "$src/accuracy.c" -object=acc$p.obj > acc$p.log 2>&1 ||
    { cat acc$p.log; exit 1; }
  ravbind -nologo st.obj io.obj acc$p.obj -library=c.lib -start=P,C,D,R,B/1000,S/400000 -entry=_start \
    -output=acc$p.abs > acc$p.link 2>&1 || { cat acc$p.link; exit 1; }
  (kxsim -cpu=$model -steps=400000000000 acc$p.abs > acc$p.out; echo $? > acc$p.status) &
  pids="$pids $!"
  p=$((p + 1))
done
wait $pids
p=0
while [ $p -lt $pieces ]; do
  s=$(cat acc$p.status)
  [ "$s" = 0 ] || { echo "accuracy ($opts, piece $p): status $s"; exit 1; }
  cat acc$p.out >> acc.out
  cat acc$p.expected >> acc.expected
  p=$((p + 1))
done
python3 "$src/compare.py" acc.out acc.expected || exit 1
# the edge cases with exact expected values (edges.c checks itself)
kxc -nologo $popts "$src/edges.c" -object=edges.obj > edges.log 2>&1 || { cat edges.log; exit 1; }
ravbind -nologo st.obj io.obj edges.obj -library=c.lib -start=P,C,D,R,B/1000,S/400000 -entry=_start \
  -output=edges.abs > edges.link 2>&1 || { cat edges.link; exit 1; }
kxsim -cpu=$model -steps=400000000 edges.abs || exit 1
# fabs and fabsf as functions beside their built-in forms (fabs.c checks itself)
kxc -nologo $popts "$src/fabs.c" -object=fabs.obj > fabs.log 2>&1 || { cat fabs.log; exit 1; }
ravbind -nologo st.obj io.obj fabs.obj -library=c.lib -start=P,C,D,R,B/1000,S/400000 -entry=_start \
  -output=fabs.abs > fabs.link 2>&1 || { cat fabs.link; exit 1; }
kxsim -cpu=$model -steps=40000000 fabs.abs || exit 1
cc -w -o physics.host "$src/physics.c" -lm && ./physics.host > physics.expected || exit 1
for l in 0 1; do
  kxc -nologo $popts -optimize=$l "$src/physics.c" -object=physics$l.obj > physics$l.log 2>&1 || { cat physics$l.log; exit 1; }
  ravbind -nologo st.obj io.obj physics$l.obj -library=c.lib -start=P,C,D,R,B/1000,S/400000 -entry=_start \
    -output=physics$l.abs > physics$l.link 2>&1 || { cat physics$l.link; exit 1; }
  kxsim -cpu=$model -steps=4000000000 physics$l.abs > physics$l.out
  if cmp -s physics$l.out physics.expected; then
    echo "physics (-optimize=$l): $(wc -l < physics$l.out) lines as on the host"
  else
    echo "physics (-optimize=$l): output differs from the host's:"
    diff physics$l.out physics.expected | head -10
    exit 1
  fi
done
