#!/bin/sh
# run.sh BIN SRC MODEL ENDIAN FPU [ORVEL-OPTIONS...]
# Builds the C and mathematics libraries with kxstdgen for -cpu=MODEL
# -endian=ENDIAN, compiles vecmath.c at -optimize=1 without and with the
# back-end options given, runs both on the simulator and compares each with
# the host's build (the program prints six digits, which the two libraries
# agree on); the two builds of the toolchain must print the same, to the
# last digit.
bin=$1 src=$2 model=$3 endian=$4 fpu=$5
shift 5
root=$src/../../..
work=$PWD/$model-$endian
rm -rf "$work" && mkdir -p "$work/tmp" || exit 1
cd "$work" || exit 1
export KXC_LIB="$bin" KXC_TMP="$work/tmp"
opts="-cpu=$model -endian=$endian -optimize=1"
kxstdgen -head=math,mathf,stdio,string -output=c.lib $opts > gen.log 2>&1 || { tail -20 gen.log; exit 1; }
asmkx "$root/runtime/start/simstart.src" -nologo -cpu=$model -endian=$endian -assigna=FPU=$fpu -define=_LIBC=1 \
  -object=st.obj > /dev/null || exit 1
asmkx "$root/runtime/start/simio.src" -nologo -cpu=$model -endian=$endian -object=io.obj > /dev/null || exit 1
cc -w -o vecmath.host "$src/vecmath.c" -lm && ./vecmath.host > vecmath.expected || exit 1
for build in plain transformed; do
  if [ $build = plain ]; then export ORVEL_OPTS=-Pback,no_retry; else export ORVEL_OPTS="-Pback,no_retry $*"; fi
  kxc -nologo $opts "$src/vecmath.c" -object=$build.obj > $build.log 2>&1 || { cat $build.log; exit 1; }
  ravbind -nologo st.obj io.obj $build.obj -library=c.lib -start=P,C,D,R,B/1000,S/400000 -entry=_start \
    -output=$build.abs > $build.link 2>&1 || { cat $build.link; exit 1; }
  kxsim -cpu=$model -steps=4000000000 $build.abs > $build.out || { echo "$build: status $?"; exit 1; }
  if cmp -s $build.out vecmath.expected; then
    echo "$build: $(wc -l < $build.out) lines as on the host"
  else
    echo "$build: output differs from the host's:"
    diff $build.out vecmath.expected | head -10
    exit 1
  fi
done
cmp -s plain.out transformed.out && echo "transformed: as the plain build" || { echo "transformed: differs"; exit 1; }
