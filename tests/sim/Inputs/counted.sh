# counted.sh <bin> <testbin> <tests/sim> <work> <big|little> <level> <program> <helper|-> <back-end options>:
# builds Inputs/<program>.c with the back-end options and Inputs/<helper>.c
# (unless "-") without them, links them with the C library that
# run_programs.py left in <work>/w, runs the module in a folder of its own
# and prints its output and status, then the count.map it wrote, if any, a
# line per function: name and entry count.
set -e
bin=$1 testbin=$2 sim=$3 work=$4 order=$5 level=$6 program=$7 helper=$8 options=$9
d=$work/$program-$order-$level-$(echo "$options" | tr -c 'a-zA-Z0-9\n' _)
lib=$work/w/lib-kxb-$order
mkdir -p $d/tmp
cd $d
common="-nologo -cpu=kxb -endian=$order"
export KXC_LIB=$bin KXC_TMP=$d/tmp
ORVEL_OPTS="-Pback,no_retry $options" $bin/kxc $common -optimize=$level -code=asmcode -include=$sim/programs -objectfile=p.src $sim/Inputs/$program.c
$bin/asmkx p.src $common -object=p.obj > /dev/null
objs=p.obj
if [ "$helper" != "-" ]; then
  ORVEL_OPTS="-Pback,no_retry" $bin/kxc $common -optimize=$level -code=asmcode -include=$sim/programs -objectfile=c.src $sim/Inputs/$helper.c
  $bin/asmkx c.src $common -object=c.obj > /dev/null
  objs="$objs c.obj"
fi
$bin/ravbind -nologo $lib/stc.obj $lib/io.obj $lib/out.obj $objs -library=$lib/c.lib -form=absolute -start=P,C,D,R,B/1000,S/100000 -entry=_start -output=p.abs > /dev/null
set +e
$testbin/kxsim -cpu=kxb p.abs
echo status $?
if [ -f count.map ]; then
  python3 - $order <<'PY'
import struct, sys
data = open('count.map', 'rb').read()
end = '>' if sys.argv[1] == 'big' else '<'
at = 0
while at < len(data):
    n, = struct.unpack(end + 'i', data[at:at + 4])
    name = data[at + 4:at + 4 + n].decode('latin-1')
    count, = struct.unpack(end + 'd', data[at + 4 + n:at + 12 + n])
    print('count %s %g' % (name, count))
    at += 12 + n
PY
fi
