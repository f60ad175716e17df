#!/bin/sh
# variant.sh BIN SRC DIR: which members the library's variants run, by
# variant.c under the simulator.  DIR is run.sh's folder of kxe
# little-endian at -optimize=1 (its c.lib, st.obj, io.obj): there the
# trace shows the square root instruction of the double-precision unit
# in sqrt.  Then a library built with -fpu=double (float is the double
# format, the program starts in double precision): the profile shows that sinf is s_file.pak's, which runs sin and
# its double kernel and no float kernel, and that fabs and fabsf work
# there in every way C allows (fabs.c).
bin=$1 src=$2 dir=$3
export KXC_LIB="$bin" KXC_TMP="$dir/tmp"
cd "$dir" || exit 1
opts="-cpu=kxe -endian=little -optimize=1 -round=nearest"
kxc -nologo $opts "$src/variant.c" -object=variant.obj || exit 1
ravbind -nologo st.obj io.obj variant.obj -library=c.lib -start=P,C,D,R,B/1000,S/100000 -entry=_start \
  -output=variant.abs > /dev/null || exit 1
kxsim -cpu=kxe -trace variant.abs 2> variant.trace || { echo "variant (kxe): status $?"; exit 1; }
echo "kxe: $(grep -c '^[0-9A-F]* FSQRT ' variant.trace) FSQRT"
mkdir -p fpud && cd fpud || exit 1
kxstdgen -head=ctype,math,mathf,stdio,stdlib,string -output=c.lib $opts -fpu=double > gen.log 2>&1 || { tail -20 gen.log; exit 1; }
kxc -nologo $opts -fpu=double "$src/variant.c" -object=variant.obj || exit 1
asmkx "$src/../../../runtime/start/simstart.src" -nologo -cpu=kxe -endian=little -assigna=FPU=2 -define=_LIBC=1 \
  -object=st.obj > /dev/null || exit 1
ravbind -nologo st.obj ../io.obj variant.obj -library=c.lib -start=P,C,D,R,B/1000,S/100000 -entry=_start \
  -output=variant.abs > /dev/null || exit 1
kxsim -cpu=kxe -profile variant.abs 2> variant.profile || { echo "variant (kxe -fpu=double): status $?"; exit 1; }
sed -n 's/^kxsim: [0-9]* in \(_sinf\|_sin\|__in_sin[ds]\)$/kxe -fpu=double runs \1/p' variant.profile | sort
# fabs and fabsf where float is the double format (fabs.c checks itself)
kxc -nologo $opts -fpu=double "$src/fabs.c" -object=fabs.obj || exit 1
ravbind -nologo st.obj ../io.obj fabs.obj -library=c.lib -start=P,C,D,R,B/1000,S/100000 -entry=_start \
  -output=fabs.abs > /dev/null || exit 1
kxsim -cpu=kxe fabs.abs
