#!/bin/sh
# libc.sh [BIN] [MODEL]: the size and speed figures of the C library, on the
# simulator (built by hand, never by CTest: it builds two libraries).
# The libraries are built with -optimize=1.
#  - the code and data of a linked hello-world with printf (start-up and
#    low-level interface included): with floating conversions, and with the
#    library built -nofloat;
#  - bytes per executed instruction of memcpy, memset, strlen and strcmp on
#    1 KB of aligned data (100 calls each, less the base line), beside the
#    bound that the instruction set puts on their loops with 32-bit moves:
#    memcpy a load and a store per word (2), memset a store per word (4),
#    strlen a load and an AND per word (2), strcmp two loads, an AND, an
#    XOR and an OR per word (0.8).
bin=${1:-$(dirname "$0")/../../build/bin}
bin=$(cd "$bin" && pwd)
model=${2:-kxb}
here=$(cd "$(dirname "$0")" && pwd)
root=$here/../..
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export KXC_LIB="$bin" KXC_TMP="$work" PATH="$bin:$bin/../testbin:$PATH"
cd "$work" || exit 1
fpu=0
case $model in kxbf|kxe|kxmfpu|kxg) fpu=1 ;; esac
asmkx "$root/runtime/start/simstart.src" -nologo -cpu=$model -assigna=FPU=$fpu -define=_LIBC=1 -object=st.obj > /dev/null || exit 1
asmkx "$root/runtime/start/simio.src" -nologo -cpu=$model -object=io.obj > /dev/null || exit 1
mkdir full nofloat
(cd full && kxstdgen -head=ctype,stdio,stdlib,string -cpu=$model -optimize=1 -output=c.lib > gen.log) || exit 1
(cd nofloat && kxstdgen -head=ctype,stdio,stdlib,string -cpu=$model -optimize=1 -nofloat -output=c.lib > gen.log) || exit 1
size() {  # code and initialized data, and uninitialized data (the stack left out)
  t=0 b=0
  readelf -S -W "$1" | sed -n 's/^ *\[ *[0-9]*\] //p' | {
    while read -r name type addr off size rest; do
      case $type in
        PROGBITS) t=$((t + 0x$size)) ;;
        NOBITS) [ "$name" = S ] || b=$((b + 0x$size)) ;;
      esac
    done
    echo "$t bytes of code and data, $b of uninitialized data"
  }
}
link() {  # link OUTPUT LIB OBJECT
  ravbind -nologo st.obj io.obj "$3" -library="$2" -start=P,C,D,R,B/1000,S/100000 -entry=_start -output="$1" > /dev/null
}
kxc -nologo -cpu=$model "$here/hello.c" -object=hello.obj > /dev/null || exit 1
kxc -nologo -cpu=$model "$here/hellof.c" -object=hellof.obj > /dev/null || exit 1
link hf.abs full/c.lib hellof.obj && echo "hello with %f, floating conversions: $(size hf.abs)"
link h.abs full/c.lib hello.obj && echo "hello without %f, floating conversions: $(size h.abs)"
link hn.abs nofloat/c.lib hellof.obj && echo "hello with %f, -nofloat library: $(size hn.abs)"
for w in 0 1 2 3 4; do
  kxc -nologo -cpu=$model -optimize=1 -define=WHICH=$w "$here/speed.c" -object=s$w.obj > /dev/null || exit 1
  link s$w.abs full/c.lib s$w.obj || exit 1
  kxsim -cpu=$model -count s$w.abs 2> s$w.count > /dev/null
  eval c$w=$(sed -n 's/^kxsim: \([0-9]*\) instructions.*/\1/p' s$w.count)
done
for w in 1 2 3 4; do
  eval c=\$c$w
  name=$(echo "memcpy memset strlen strcmp" | cut -d' ' -f$w)
  bound=$(echo "2 4 2 0.8" | cut -d' ' -f$w)
  awk -v c="$c" -v b="$c0" -v n="$name" -v m="$bound" \
    'BEGIN { printf "%s of 1 KB: %.2f bytes per executed instruction (bound %s)\n", n, 102400 / (c - b), m }'
done
