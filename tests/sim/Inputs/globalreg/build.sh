# build.sh KXBIN KXTESTBIN TESTDIR WORK MODEL ORDER LEVEL [UNIT...]: compiles
# the units of this folder (main.c and other.c when none is named) with kxc at
# the level, assembles and links them with the run_programs.py libraries of
# WORK/w and runs the program on kxsim; the output and the exit status go to
# WORK/MODEL-ORDER-LEVEL/out.txt (WORK/UNIT-MODEL-ORDER-LEVEL for named units,
# after the first of them), the units' assembly to all.src there.
set -e
bin=$1 testbin=$2 tests=$3 work=$4 model=$5 order=$6 level=$7
shift 7
units=${*:-main other}
d=$work/$model-$order-$level
[ $# -eq 0 ] || d=$work/$1-$model-$order-$level
lib=$work/w/lib-$model-$order
rm -rf "$d" && mkdir -p "$d/tmp" && cd "$d"
for u in $units; do
  env KXC_LIB="$bin" KXC_TMP="$d/tmp" "$bin/kxc" -nologo -cpu=$model -endian=$order -strict_ansi -optimize=$level \
    -code=asmcode -include="$tests/programs" -objectfile=$u.src "$tests/Inputs/globalreg/$u.c"
  "$bin/asmkx" $u.src -nologo -cpu=$model -endian=$order -object=$u.obj > $u.lis
  grep -q "TOTAL ERRORS  *0" $u.lis
done
srcs= objs=
for u in $units; do srcs="$srcs $u.src" objs="$objs $u.obj"; done
cat $srcs > all.src
"$bin/ravbind" -nologo "$lib/stc.obj" "$lib/io.obj" "$lib/out.obj" $objs -library="$lib/c.lib" \
  -form=absolute -start=P,C,D,R,B/1000,S/100000 -entry=_start -output=p.abs > /dev/null
set +e
"$testbin/kxsim" -cpu=$model p.abs > out.txt
echo "status $?" >> out.txt
