#!/bin/sh
# runc.sh BIN INPUTS LEVEL PROGRAM.c
# Compiles a C program of INPUTS with kxc -optimize=LEVEL to an assembly
# source, assembles it, links it with the simulator's start-up and the
# runtime routines, runs it on kxsim and compares its exit status with the
# host's cc -std=c89 build of the same program.  The back end runs without
# its retry at a lower level, so a function that optimization cannot compile
# fails here instead of passing as unoptimized code.  Leaves PROGRAM-oLEVEL.src
# and the executed-instruction count in PROGRAM-oLEVEL.count.
bin=$1 inputs=$2 level=$3 prog=$4
name=${prog%.c}
root=$inputs/../../..
work=$PWD/$name-o$level
rm -rf "$work" && mkdir -p "$work/tmp" "$work/lib" || exit 1
for f in "$bin"/*; do ln -s "$f" "$work/lib/"; done
rm "$work/lib/borvelkx.acf"
sed 's/^default_option$/default_option\n-Pback,no_retry/' "$bin/borvelkx.acf" > "$work/lib/borvelkx.acf"
cc -std=c89 -w -o "$work/host" "$inputs/$prog" || exit 1
"$work/host" > /dev/null
host=$?
asmkx "$root/runtime/start/simstart.src" -nologo -assigna=FPU=0 -cpu=kxb -object="$work/st.obj" > /dev/null || exit 1
for r in shift divl; do
  asmkx "$root/runtime/kx/$r.src" -nologo -cpu=kxb -object="$work/$r.obj" > /dev/null || exit 1
done
env KXC_LIB="$work/lib" KXC_TMP="$work/tmp" kxc -nologo -cpu=kxb -optimize="$level" -code=asmcode \
  -objectfile="$name-o$level.src" "$inputs/$prog" > "$work/kxc.log" 2>&1 || { cat "$work/kxc.log"; exit 1; }
asmkx "$name-o$level.src" -nologo -cpu=kxb -object="$work/c.obj" > "$work/asm.log" 2>&1 || { cat "$work/asm.log"; exit 1; }
grep -q "TOTAL ERRORS *0" "$work/asm.log" && grep -q "TOTAL WARNINGS *0" "$work/asm.log" || { cat "$work/asm.log"; exit 1; }
ravbind -nologo "$work/st.obj" "$work/c.obj" "$work/shift.obj" "$work/divl.obj" -form=absolute \
  -start=P/1000,D,B,R,S/8000 -entry=_start -output="$work/c.abs" > /dev/null || exit 1
kxsim -cpu=kxb -count "$work/c.abs" 2> "$name-o$level.count"
status=$?
echo "$prog -optimize=$level: status $status, host $host"
[ "$status" = "$host" ]
