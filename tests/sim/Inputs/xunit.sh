# xunit.sh <bin> <testbin> <tests/sim> <work> <big|little> <back-end options|driver>:
# compiles Inputs/xunit_main.c with its calls into Inputs/xunit_callee.c
# inlined across the two unit files, then the callee's unit, links both with
# the C library that run_programs.py left in <work>/w, runs the module and
# prints the messages of the inlining run, the program's output and status.
# With back-end options the front end and the back end run one by one: the
# back end is given the callee's unit with inline,cif and those options, and
# the callee's unit is compiled as the inlining wrote it back.  With "driver"
# kxc -inline -file_inline=xunit_callee.c compiles the caller, kxc the callee;
# "driver <options>" gives the back end those options too.  XUNIT names
# another pair of files, Inputs/$XUNIT_main.c and Inputs/$XUNIT_callee.c.
set -e
bin=$1 testbin=$2 sim=$3 work=$4 order=$5 options=$6
x=${XUNIT:-xunit}
d=$work/$x-$order
rm -rf $d
mkdir -p $d/tmp
cd $d
lib=$work/w/lib-kxb-$order
cp $sim/Inputs/${x}_main.c $sim/Inputs/${x}_callee.c .
export KXC_LIB=$bin KXC_TMP=$d/tmp
common="-nologo -cpu=kxb -endian=$order"
case $options in driver*)
  ORVEL_OPTS="-Pback,no_retry -Pinline,print_message=TRUE ${options#driver}" $bin/kxc $common -optimize=1 -inline=100 -code=asmcode \
    -include=$bin -objectfile=${x}_main.src ${x}_main.c -file_inline=${x}_callee.c
  ORVEL_OPTS="-Pback,no_retry" $bin/kxc $common -optimize=1 -code=asmcode -include=$bin -objectfile=${x}_callee.src ${x}_callee.c
  ;;
*)
  endian=0
  [ "$order" = little ] && endian=1
  for u in ${x}_main ${x}_callee; do
    $testbin/kxtest_cmn source $u.cmn $u.c inline=1 include_dir=$bin/ cpu_type=1 endian=$endian object_code=2 object_file_name=$u.src
    $testbin/kxtest_cmn status 1 $bin/kxcfrt $u.cmn
  done
  # cif_gen_mode 2 (the option's own default; an optimizing compilation
  # writes no unit back): the callee's unit, changed too, is written back
  $bin/borvelkx -f ${x}_main.cif -Pback,no_retry -Pinline,exec=TRUE -Pinline,object_gen_mode=1 -Pinline,cif_gen_mode=2 \
    -Pinline,print_message=TRUE -Pinline,max_total_code_increase_factor=2 "-Pinline,cif=${x}_callee;" $options ${x}_main.cmn
  # with object_gen_mode 0 the inlining run ends with the units written:
  # main's is compiled from its written file like the callee's
  [ -e ${x}_main.src ] || $bin/borvelkx -f ${x}_main.cif -Pback,no_retry ${x}_main.cmn
  $bin/borvelkx -f ${x}_callee.cif -Pback,no_retry ${x}_callee.cmn
  ;;
esac
for u in ${x}_main ${x}_callee; do
  $bin/asmkx $u.src $common -object=$u.obj > /dev/null
done
$bin/ravbind -nologo $lib/stc.obj $lib/io.obj $lib/out.obj ${x}_main.obj ${x}_callee.obj -library=$lib/c.lib -form=absolute -start=P,C,D,R,B/1000,S/100000 -entry=_start -output=p.abs > /dev/null
set +e
$testbin/kxsim -cpu=kxb p.abs
echo status $?
