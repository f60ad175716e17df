#!/bin/sh
# libm.sh [BIN] [COUNT] [PIECES] [MODEL...]: the figures of the mathematics
# library, on the simulator (built by hand, never by CTest: it builds three
# libraries and runs for a long time).
#  - executed instructions per call of sin, exp, log and pow on a model
#    without a floating-point unit (kxb), with a single-precision unit
#    (kxbf: double in software) and with a double-precision unit (kxe);
#  - the accuracy program of tests/sim/libm at COUNT arguments per function
#    (default 100000) on each, against the host's C library: the largest
#    error per function in units of the last place.  The run of each model
#    goes in PIECES parts at once (default 1), each on its own simulator.
# The models are kxb, kxbf and kxe unless named.  The libraries are built
# with -optimize=1, and with -round=nearest on the models with a unit.
bin=${1:-$(dirname "$0")/../../build/bin}
bin=$(cd "$bin" && pwd)
count=${2:-100000}
pieces=${3:-1}
if [ $# -ge 3 ]; then shift 3; else shift $#; fi
models=${*:-kxb kxbf kxe}
here=$(cd "$(dirname "$0")" && pwd)
root=$here/../..
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export KXC_LIB="$bin" KXC_TMP="$work" PATH="$bin:$bin/../testbin:$PATH"
cd "$work" || exit 1
for model in $models; do
  case $model in
    kxbf) endian=big fpu=1 round=-round=nearest ;;
    kxe|kxg|kxmfpu) endian=little fpu=1 round=-round=nearest ;;
    *) endian=big fpu=0 round= ;;
  esac
  mkdir $model && cd $model || exit 1
  kxstdgen -head=ctype,math,mathf,stdio,stdlib,string -cpu=$model -endian=$endian -optimize=1 $round -output=c.lib > gen.log || exit 1
  asmkx "$root/runtime/start/simstart.src" -nologo -cpu=$model -endian=$endian -assigna=FPU=$fpu -define=_LIBC=1 -object=st.obj > /dev/null || exit 1
  asmkx "$root/runtime/start/simio.src" -nologo -cpu=$model -endian=$endian -object=io.obj > /dev/null || exit 1
  for w in 0 1 2 3 4; do
    kxc -nologo -cpu=$model -endian=$endian -optimize=1 $round -define=WHICH=$w "$here/mathspeed.c" -object=s$w.obj > /dev/null || exit 1
    ravbind -nologo st.obj io.obj s$w.obj -library=c.lib -start=P,C,D,R,B/1000,S/100000 -entry=_start -output=s$w.abs > /dev/null || exit 1
    kxsim -cpu=$model -count s$w.abs 2> s$w.count > /dev/null
    eval c$w=$(sed -n 's/^kxsim: \([0-9]*\) instructions.*/\1/p' s$w.count)
  done
  for w in 1 2 3 4; do
    eval c=\$c$w
    name=$(echo "sin exp log pow" | cut -d' ' -f$w)
    awk -v c="$c" -v b="$c0" -v n="$name" -v m="$model" 'BEGIN { printf "%s: %s takes %d instructions per call\n", m, n, (c - b) / 200 }'
  done
  cd .. || exit 1
  (PIECES=$pieces sh "$root/tests/sim/libm/run.sh" "$bin" "$root/tests/sim/libm" $model $endian $fpu 1 "$count" $round |
    sed "s/^/$model: /")
done
