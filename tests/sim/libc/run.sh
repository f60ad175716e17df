#!/bin/sh
# run.sh BIN SRC MODEL ENDIAN FPU LEVEL [PROGRAM...]
# Builds the C library with kxstdgen for -cpu=MODEL -endian=ENDIAN
# -optimize=LEVEL (groups ctype, stdio, stdlib, string), then compiles each
# PROGRAM.c of SRC (default: all ten; hello is the README's example in
# examples/hello/) with the same options, links it with
# the simulator's start-up (-define=_LIBC=1; FPU is its -assigna value), the
# simulator's low-level interface and the library, runs it on kxsim in a
# fresh folder and compares its output with the host's cc -DHOST build of
# the same program.  A difference shows the first lines that differ, each of
# which names its case.  Optimized code is built without the back end's
# retry at a lower level.  KX_LIBC_OPTIONS in the environment adds options
# to the library's and the programs' compilations (-fpu=single, ...).
bin=$1 src=$2 model=$3 endian=$4 fpu=$5 level=$6
shift 6
progs=${*:-compare heap stdio strings memmove malloc strtod fabs c99fmt hello}
root=$src/../../..
work=$PWD/$model-$endian-o$level
rm -rf "$work" && mkdir -p "$work/tmp" || exit 1
cd "$work" || exit 1
export KXC_LIB="$bin" KXC_TMP="$work/tmp"
[ "$level" = 1 ] && export ORVEL_OPTS=-Pback,no_retry
opts="-cpu=$model -endian=$endian -optimize=$level${KX_LIBC_OPTIONS:+ $KX_LIBC_OPTIONS}"
kxstdgen -head=ctype,stdio,stdlib,string -output=c.lib $opts > gen.log 2>&1 || { tail -20 gen.log; exit 1; }
asmkx "$root/runtime/start/simstart.src" -nologo -cpu=$model -endian=$endian -assigna=FPU=$fpu -define=_LIBC=1 \
  -object=st.obj > /dev/null || exit 1
asmkx "$root/runtime/start/simio.src" -nologo -cpu=$model -endian=$endian -object=io.obj > /dev/null || exit 1
status=0
for p in $progs; do
  c=$src/$p.c
  [ -f "$c" ] || c=$root/examples/$p/$p.c
  cc -DHOST -w -o "$p.host" "$c" || exit 1
  mkdir -p "host-$p" "sim-$p"
  (cd "host-$p" && "../$p.host" > ../$p.expected) || { echo "$p: the host build fails"; status=1; continue; }
  kxc -nologo $opts "$c" -object=$p.obj > $p.log 2>&1 || { cat $p.log; status=1; continue; }
  ravbind -nologo st.obj io.obj $p.obj -library=c.lib -start=P,C,D,R,B/1000,S/400000 -entry=_start \
    -output=$p.abs > $p.link 2>&1 || { cat $p.link; status=1; continue; }
  (cd "sim-$p" && kxsim -cpu=$model -steps=4000000000 ../$p.abs > ../$p.out)
  rc=$?
  if [ $rc != 0 ] || ! cmp -s $p.out $p.expected; then
    echo "$p ($opts): status $rc, output differs from the host's:"
    diff $p.out $p.expected | head -20
    status=1
  else
    echo "$p ($opts): $(wc -l < $p.out) lines as on the host"
  fi
done
exit $status
