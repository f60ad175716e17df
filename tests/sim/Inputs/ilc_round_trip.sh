# ilc_round_trip.sh <bin> <testbin> <work> <lil|mil> <-optimize level> <big|little> <function>...:
# compiles Inputs/ilc_funcs.c on kxg (in the byte order given, rounding to
# nearest as the host does) writing each function's IL as C (the LIL with ldump, the MIL
# with mil_make and mdump), compiles the named functions' files back, one
# after the other in one file (each file defines the form's _null), with the
# reading option, links that object with Inputs/ilc_main.c, the other
# functions compiled from their source and the C library that
# run_programs.py left in <work>/w, runs the module and prints its output and
# status.  ILC_INPUTS names another folder of the two files (ilc_gen.py's).
set -e
bin=$1 testbin=$2 work=$3 form=$4 opt=$5 endian=$6
shift 6
sim=$(dirname "$0")/..
inputs=${ILC_INPUTS:-$sim/Inputs}
d=$work/ilc${ILC_INPUTS:+-gen}-$form-O$opt-$endian
rm -rf $d
mkdir -p $d/tmp
cd $d
cp $inputs/ilc_funcs.c $inputs/ilc_main.c .
export KXC_LIB=$bin KXC_TMP=$d/tmp
common="-nologo -cpu=kxg -endian=$endian -round=nearest -optimize=$opt -code=asmcode -include=$bin"
if [ "$form" = lil ]; then write="-Plilgen,ldump=TRUE" read="-Plilgen,lil_make=TRUE"; else
  write="-Plilgen,mil_make=TRUE -Plilgen,mdump=TRUE" read="-Plilgen,mil_make=TRUE"; fi
ORVEL_OPTS="-Pback,no_retry $write" $bin/kxc $common -objectfile=ilc_funcs.src ilc_funcs.c > /dev/null
ORVEL_OPTS=-Pback,no_retry $bin/kxc $common -objectfile=ilc_main.src ilc_main.c
written=
for f in "$@"; do cat ${form}_make_$f; written="$written,WRITTEN_$f"; done > back.c
ORVEL_OPTS="-Pback,no_retry $read" $bin/kxc $common -objectfile=back.src back.c
ORVEL_OPTS=-Pback,no_retry $bin/kxc $common -define=${written#,} -objectfile=rest.src ilc_funcs.c
for s in ilc_main rest back; do $bin/asmkx $s.src -nologo -cpu=kxg -endian=$endian -object=$s.obj > /dev/null; done
lib=$work/w/lib-kxg-$endian
$bin/ravbind -nologo $lib/stc.obj $lib/io.obj $lib/out.obj ilc_main.obj rest.obj back.obj -library=$lib/c.lib -form=absolute -start=P,C,D,R,B/1000,S/100000 -entry=_start -output=p.abs > /dev/null
set +e
$testbin/kxsim -cpu=kxg p.abs
echo status $?
