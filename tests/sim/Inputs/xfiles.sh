# xfiles.sh <bin> <testbin> <tests/sim> <work> <shared|apart> <X> <back-end options>:
# inlining across the unit files of Inputs/X_main.c and Inputs/X_callee.c
# under cif_gen_mode 2 (every changed unit written back, then compiled from
# its written file), where the callee's unit has no initial-value file
# beside its unit file.  shared: kxc -file_inline's front ends write one
# file for both units (kept with -extra=cnt=4), which the callee's
# compilation reads too; apart: each unit has its own front-end run, the
# callee's file under another name.  Links both units with the C library
# that run_programs.py left in <work>/w, runs the module and prints the
# messages of the inlining run, the program's output and status.
set -e
bin=$1 testbin=$2 sim=$3 work=$4 mode=$5 x=$6 options=$7
d=$work/$x-$mode
rm -rf $d
mkdir -p $d/tmp
cd $d
cp $sim/Inputs/${x}_main.c $sim/Inputs/${x}_callee.c .
export KXC_LIB=$bin KXC_TMP=$d/tmp
if [ "$mode" = shared ]; then
  ORVEL_OPTS=-Pback,no_retry $bin/kxc -nologo -cpu=kxb -optimize=1 -inline=100 -code=asmcode -include=$bin \
    -objectfile=${x}_main.src ${x}_main.c -file_inline=${x}_callee.c -extra=cnt=4 > /dev/null
  rm ${x}_main.src
  # the callee's compilation: the caller's record, naming the callee's unit
  cp ${x}_main.cmn ${x}_callee.cmn
  $testbin/kxtest_cmn edit ${x}_callee.cmn filename=${x}_callee.c unit_file_name=${x}_callee.cif object_file_name=${x}_callee.src inline=0
else
  $testbin/kxtest_cmn source ${x}_main.cmn ${x}_main.c inline=1 include_dir=$bin/ cpu_type=1 endian=0 object_code=2 object_file_name=${x}_main.src
  $testbin/kxtest_cmn source ${x}_callee.cmn ${x}_callee.c inline=1 include_dir=$bin/ cpu_type=1 endian=0 object_code=2 \
    object_file_name=${x}_callee.src initial_file_name=values_of_callee.int
  for u in ${x}_main ${x}_callee; do $testbin/kxtest_cmn status 1 $bin/kxcfrt $u.cmn; done
fi
[ ! -e ${x}_callee.int ]
$bin/borvelkx -f ${x}_main.cif -Pback,no_retry -Pinline,exec=TRUE -Pinline,object_gen_mode=1 -Pinline,cif_gen_mode=2 \
  -Pinline,print_message=TRUE -Pinline,max_total_code_increase_factor=2 "-Pinline,cif=${x}_callee;" $options ${x}_main.cmn
$bin/borvelkx -f ${x}_callee.cif -Pback,no_retry ${x}_callee.cmn
lib=$work/w/lib-kxb-big
for u in ${x}_main ${x}_callee; do
  $bin/asmkx $u.src -nologo -cpu=kxb -object=$u.obj > /dev/null
done
$bin/ravbind -nologo $lib/stc.obj $lib/io.obj $lib/out.obj ${x}_main.obj ${x}_callee.obj -library=$lib/c.lib -form=absolute -start=P,C,D,R,B/1000,S/100000 -entry=_start -output=p.abs > /dev/null
set +e
$testbin/kxsim -cpu=kxb p.abs
echo status $?
