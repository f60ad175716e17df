# xunit.sh <bin> <testbin> <tests/sim> <work> <big|little> <back-end options>:
# compiles Inputs/xunit_main.c with the calls into Inputs/xunit_callee.c
# inlined across the two unit files (inline,cif), then the callee's unit as
# the inlining wrote it back, links both with the C library that
# run_programs.py left in <work>/w, runs the module and prints the messages
# of the inlining run, its output and status.
set -e
bin=$1 testbin=$2 sim=$3 work=$4 order=$5 options=$6
d=$work/xunit-$order
rm -rf $d
mkdir -p $d/tmp
cd $d
lib=$work/w/lib-kxb-$order
endian=0
[ "$order" = little ] && endian=1
for u in xunit_main xunit_callee; do
  cp $sim/Inputs/$u.c .
  $testbin/kxtest_cmn source $u.cmn $u.c inline=1 include_dir=$bin/ cpu_type=1 endian=$endian object_code=2 object_file_name=$u.src
  env KXC_TMP=$d/tmp $testbin/kxtest_cmn status 1 $bin/kxcfrt $u.cmn
done
cp xunit_callee.cif callee-before.cif
export KXC_LIB=$bin
$bin/borvelkx -f xunit_main.cif -Pback,no_retry -Pinline,exec=TRUE -Pinline,object_gen_mode=1 \
  -Pinline,print_message=TRUE -Pinline,max_total_code_increase_factor=2 "-Pinline,cif=xunit_callee;" $options xunit_main.cmn
$bin/borvelkx -f xunit_callee.cif -Pback,no_retry xunit_callee.cmn
common="-nologo -cpu=kxb -endian=$order"
for u in xunit_main xunit_callee; do
  $bin/asmkx $u.src $common -object=$u.obj > /dev/null
done
$bin/ravbind -nologo $lib/stc.obj $lib/io.obj $lib/out.obj xunit_main.obj xunit_callee.obj -library=$lib/c.lib -form=absolute -start=P,C,D,R,B/1000,S/100000 -entry=_start -output=p.abs > /dev/null
set +e
$testbin/kxsim -cpu=kxb p.abs
echo status $?
