# build.sh KXBIN KXTESTBIN TESTDIR WORK MODEL ORDER LEVEL: compiles main.c and
# other.c of this folder with kxc at the level, assembles and links them with
# the run_programs.py libraries of WORK/w and runs the program on kxsim; the
# output and the exit status go to WORK/MODEL-ORDER-LEVEL/out.txt, both units'
# assembly to all.src there.
set -e
bin=$1 testbin=$2 tests=$3 work=$4 model=$5 order=$6 level=$7
d=$work/$model-$order-$level
lib=$work/w/lib-$model-$order
rm -rf "$d" && mkdir -p "$d/tmp" && cd "$d"
for u in main other; do
  env KXC_LIB="$bin" KXC_TMP="$d/tmp" "$bin/kxc" -nologo -cpu=$model -endian=$order -strict_ansi -optimize=$level \
    -code=asmcode -include="$tests/programs" -objectfile=$u.src "$tests/Inputs/globalreg/$u.c"
  "$bin/asmkx" $u.src -nologo -cpu=$model -endian=$order -object=$u.obj > $u.lis
  grep -q "TOTAL ERRORS  *0" $u.lis
done
cat main.src other.src > all.src
"$bin/ravbind" -nologo "$lib/stc.obj" "$lib/io.obj" "$lib/out.obj" main.obj other.obj -library="$lib/c.lib" \
  -form=absolute -start=P,C,D,R,B/1000,S/100000 -entry=_start -output=p.abs > /dev/null
set +e
"$testbin/kxsim" -cpu=$model p.abs > out.txt
echo "status $?" >> out.txt
