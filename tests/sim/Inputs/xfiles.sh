# xfiles.sh <bin> <testbin> <tests/sim> <work> <mode> <X> <back-end options>:
# inlining across the unit files of Inputs/X_main.c and Inputs/X_callee.c
# under cif_gen_mode 2 (every changed unit written back, then compiled from
# its written file), where the callee's unit has no initial-value file
# beside its unit file.  shared: kxc -file_inline's front ends write one
# file for both units (kept with -extra=cnt=4), which the callee's
# compilation reads too.  In the other modes each unit has its own
# front-end run and the callee's file lies under another name: apart: the
# callee's record (.cmn) beside its unit file; elsewhere: the callee's
# source and record in sub/, its unit file in units/, its file in vals/;
# hidden: its record in records/, and beside its unit file the record of
# another unit, naming a file of its own.  Links both units with the C library
# that run_programs.py left in <work>/w, runs the module and prints the
# messages of the inlining run, the program's output and status.
set -e
bin=$1 testbin=$2 sim=$3 work=$4 mode=$5 x=$6 options=$7
d=$work/$x-$mode
rm -rf $d
mkdir -p $d/tmp
cd $d
inputs=${XDIR:-$sim/Inputs}
cp $inputs/${x}_main.c $inputs/${x}_callee.c .
export KXC_LIB=$bin KXC_TMP=$d/tmp
record=${x}_callee.cmn unit=${x}_callee.cif
if [ "$mode" = shared ]; then
  ORVEL_OPTS=-Pback,no_retry $bin/kxc -nologo -cpu=kxb -optimize=1 -inline=100 -code=asmcode -include=$bin \
    -objectfile=${x}_main.src ${x}_main.c -file_inline=${x}_callee.c -extra=cnt=4 > /dev/null
  rm ${x}_main.src
  # the callee's compilation: the caller's record, naming the callee's unit
  cp ${x}_main.cmn ${x}_callee.cmn
  $testbin/kxtest_cmn edit ${x}_callee.cmn filename=${x}_callee.c unit_file_name=${x}_callee.cif object_file_name=${x}_callee.src inline=0
else
  source=${x}_callee.c values=values_of_callee.int
  case $mode in
  elsewhere)
    mkdir sub units vals
    mv ${x}_callee.c sub/
    record=sub/${x}_callee.cmn unit=units/${x}_callee.cif source=sub/${x}_callee.c values=vals/callee_values.int ;;
  hidden)
    mkdir records
    record=records/${x}_callee.cmn
    $testbin/kxtest_cmn source ${x}_callee.cmn ${x}_callee.c unit_file_name=other.cif initial_file_name=decoy.int
    : > decoy.int ;;
  esac
  $testbin/kxtest_cmn source ${x}_main.cmn ${x}_main.c inline=1 include_dir=$bin/ cpu_type=1 endian=0 object_code=2 object_file_name=${x}_main.src
  $testbin/kxtest_cmn source $record $source inline=1 include_dir=$bin/ cpu_type=1 endian=0 object_code=2 \
    object_file_name=${x}_callee.src unit_file_name=$unit initial_file_name=$values
  for r in ${x}_main.cmn $record; do $testbin/kxtest_cmn status 1 $bin/kxcfrt $r; done
fi
[ ! -e ${x}_callee.int ]
[ ! -e ${unit%.cif}.int ]
$bin/borvelkx -f ${x}_main.cif -Pback,no_retry -Pinline,exec=TRUE -Pinline,object_gen_mode=1 -Pinline,cif_gen_mode=2 \
  -Pinline,print_message=TRUE -Pinline,max_total_code_increase_factor=2 "-Pinline,cif=${unit%.cif};" $options ${x}_main.cmn
$bin/borvelkx -f $unit -Pback,no_retry $record
[ ! -s decoy.int ]
lib=$work/w/lib-kxb-big
for u in ${x}_main ${x}_callee; do
  $bin/asmkx $u.src -nologo -cpu=kxb -object=$u.obj > /dev/null
done
$bin/ravbind -nologo $lib/stc.obj $lib/io.obj $lib/out.obj ${x}_main.obj ${x}_callee.obj -library=$lib/c.lib -form=absolute -start=P,C,D,R,B/1000,S/100000 -entry=_start -output=p.abs > /dev/null
set +e
$testbin/kxsim -cpu=kxb p.abs
echo status $?
