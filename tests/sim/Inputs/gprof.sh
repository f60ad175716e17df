# gprof.sh <bin> <testbin> <tests/sim> <work> <big|little> <level> <back-end option>:
# builds Inputs/gprof.c with the back-end option and Inputs/gprof-counter.c
# without it, links them with the C library that run_programs.py left in
# <work>/w, runs the module and prints its output and status.
set -e
bin=$1 testbin=$2 sim=$3 work=$4 order=$5 level=$6 option=$7
d=$work/$order-$level-$(echo "$option" | tr -c 'a-zA-Z0-9\n' _)
lib=$work/w/lib-kxb-$order
mkdir -p $d/tmp
cd $d
common="-nologo -cpu=kxb -endian=$order"
export KXC_LIB=$bin KXC_TMP=$d/tmp
ORVEL_OPTS="-Pback,no_retry $option" $bin/kxc $common -optimize=$level -code=asmcode -include=$sim/programs -objectfile=p.src $sim/Inputs/gprof.c
ORVEL_OPTS="-Pback,no_retry" $bin/kxc $common -optimize=$level -code=asmcode -include=$sim/programs -objectfile=c.src $sim/Inputs/gprof-counter.c
$bin/asmkx p.src $common -object=p.obj > /dev/null
$bin/asmkx c.src $common -object=c.obj > /dev/null
$bin/ravbind -nologo $lib/stc.obj $lib/io.obj $lib/out.obj p.obj c.obj -library=$lib/c.lib -form=absolute -start=P,C,D,R,B/1000,S/100000 -entry=_start -output=p.abs > /dev/null
set +e
$testbin/kxsim -cpu=kxb p.abs
echo status $?
