#!/bin/sh
# The firmware project end to end, as a new user meets it: the toolchain
# installed to a prefix (each program once: bin/ links into the tool folder)
# and copied to another folder (whose name holds a blank), its environment
# script sourced, examples/blink (three folders, two
# include folders, three definitions, an assembler start-up that includes a
# file) built in folders whose names hold blanks by the CMake toolchain file
# with Ninja (a configure that prints no warning) and by the make include,
# the image run on the simulator, exactly
# the units that read a touched header or include file rebuilt, and two builds
# in two folders byte-identical under SOURCE_DATE_EPOCH and the prefix map (at
# both optimization levels and with -debug), while builds without them
# differ; examples/hello, the README's example, built with the C library of
# kx_add_c_library and run.  Last the bad inputs: a dependency file that
# cannot be written, a SOURCE_DATE_EPOCH that is no number of seconds.
#
#   firmware_project.sh BUILD EXAMPLE KXSIM CMAKE NINJA [MAKE]
set -eu
build=$1 example=$2 kxsim=$3 cmake=$4 ninja=$5 make=${6:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/kxfw.XXXXXX")
trap '[ -n "${KX_KEEP:-}" ] || rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }

step "install"
"$cmake" --install "$build" --prefix "$work/prefix" >/dev/null
for f in bin/kxc bin/asmkx bin/ravbind bin/kxstdgen bin/kxsim bin/kx-env lib/kx/kxcprm lib/kx/kxcfrt lib/kx/borvelkx lib/kx/kxctil \
         lib/kx/borvelkx.acf lib/kx/kxcerr.msg lib/kx/kxcerr.off lib/kx/libinc.pak \
         share/kx/kx-toolchain.cmake share/kx/kx.mk share/kx/kx-launch share/kx/examples/blink/CMakeLists.txt \
         share/kx/examples/hello/CMakeLists.txt share/kx/start/simstart.src share/kx/start/simio.src; do
  [ -e "$work/prefix/$f" ] || fail "installed tree lacks $f"
done
for f in kxc kxcpp asmkx ravbind kxstdgen ravspawn; do
  [ "$(readlink "$work/prefix/bin/$f")" = "../lib/kx/$f" ] || fail "bin/$f is no link to lib/kx/$f"
done

step "kx-env and kxc -help"
out=$(env -u KXC_TMP -u KXC_LIB TMPDIR="$work" sh -c '. "$1/bin/kx-env" && echo "$KXC_LIB|$KXC_TMP" && kxc -help >/dev/null 2>&1; echo "help=$?"' sh "$work/prefix")
case $out in
  "$work/prefix/lib/kx|$work/kxc-"*"help=1") ;;
  *) fail "kx-env: $out" ;;
esac
out=$(env -u KXC_TMP KXC_LIB="$work/prefix/lib/kx" "$work/prefix/bin/kxc" -help 2>&1 || true)
echo "$out" | grep -q C3321 || fail "kxc without KXC_TMP: $out"

step "a copied install: kx-env names the copy"
cp -R "$work/prefix" "$work/copied kx"
for shell in sh bash; do
  command -v $shell >/dev/null || continue
  out=$(env -u KXC_TMP -u KXC_LIB TMPDIR="$work" $shell -c '. "$1/bin/kx-env" && echo "$KXC_LIB|$(command -v kxc)"' sh "$work/copied kx")
  [ "$out" = "$work/copied kx/lib/kx|$work/copied kx/bin/kxc" ] || fail "$shell: kx-env of the copy: $out"
done

# kx-env's variables for the rest; the builds themselves pass their own.
# The CMake builds use the copy, whose folder name holds a blank.
. "$work/copied kx/bin/kx-env"
toolchain="$work/copied kx/share/kx/kx-toolchain.cmake"
projects="$work/my projects"

# configure_build NAME TYPE [cmake options]: a copy of the example in
# projects/NAME/src built in projects/NAME/build
configure_build() {
  name=$1 type=$2
  shift 2
  mkdir -p "$projects/$name"
  cp -R "$example" "$projects/$name/src"
  "$cmake" -G Ninja -S "$projects/$name/src" -B "$projects/$name/build" -DCMAKE_MAKE_PROGRAM="$ninja" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DKX_CPU=kxb -DKX_ENDIAN=big -DCMAKE_BUILD_TYPE="$type" "$@" \
    >"$work/$name.configure" 2>&1 || { cat "$work/$name.configure"; fail "configure $name"; }
  clean_configure "$work/$name.configure"
  "$ninja" -C "$projects/$name/build" >"$work/$name.build" 2>&1 || { cat "$work/$name.build"; fail "build $name"; }
}
# clean_configure LOG: CMake named the compiler and the assembler KX and
# printed no warning
clean_configure() {
  grep -q '^-- The C compiler identification is KX [0-9]' "$1" && grep -q '^-- The ASM compiler identification is KX$' "$1" ||
    { cat "$1"; fail "$1: the compilers are not identified as KX"; }
  if grep -i 'warning\|unknown' "$1"; then fail "$1: the configure warned"; fi
}
# the units a Ninja log compiled, by source name, sorted
compiled() { grep -o -- '-object[a-z]*=[^ ]*' "$1" | sed 's|.*/||' | sort -u | tr '\n' ' '; }

export SOURCE_DATE_EPOCH=1700000000
step "CMake and Ninja: build and run"
configure_build a Release
a=$projects/a
"$kxsim" -cpu=kxb "$a/build/blink.abs" >"$work/a.run" || fail "blink.abs exited with $?"
diff "$example/blink.expected" "$work/a.run" || fail "blink.abs printed other lines"
[ -s "$a/build/blink.hex" ] || fail "no HEX image"
grep -q '^:' "$a/build/blink.hex" || fail "blink.hex is no Intel HEX"

step "CMake and Ninja: rebuilds"
"$ninja" -C "$a/build" -v >"$work/a.nothing" 2>&1
grep -q 'no work to do' "$work/a.nothing" || { cat "$work/a.nothing"; fail "an unchanged tree rebuilt"; }
touch "$a/src/board/board.h"
"$ninja" -C "$a/build" -v -d explain >"$work/a.header" 2>&1
[ "$(compiled "$work/a.header")" = "led.c.obj main.c.obj " ] ||
  { cat "$work/a.header"; fail "board.h rebuilt: $(compiled "$work/a.header")"; }
touch "$a/src/regs.inc"
"$ninja" -C "$a/build" -v -d explain >"$work/a.include" 2>&1
[ "$(compiled "$work/a.include")" = "start.obj " ] ||
  { cat "$work/a.include"; fail "regs.inc rebuilt: $(compiled "$work/a.include")"; }

# same_outputs A B: every object, library and image of the two builds equal
same_outputs() {
  (cd "$1" && find . -name '*.obj' -o -name '*.lib' -o -name '*.abs' -o -name '*.hex' | sort) >"$work/outputs"
  [ "$(wc -l <"$work/outputs")" -ge 8 ] || { cat "$work/outputs"; fail "$1: outputs missing"; }
  while read -r f; do
    cmp "$1/$f" "$2/$f" || fail "$1 and $2 differ in $f"
  done <"$work/outputs"
}
step "reproducible: a second folder, Release"
configure_build b Release
same_outputs "$a/build" "$projects/b/build"
step "reproducible: Debug (-debug -optimize=0) in both folders"
for name in a b; do
  (cd "$projects/$name/build" && "$cmake" -DCMAKE_BUILD_TYPE=Debug . >/dev/null && "$ninja" >"$work/$name.debug" 2>&1) ||
    { cat "$work/$name.debug"; fail "Debug build $name"; }
done
grep -q -- '-debug -optimize=0' "$work/a.debug" "$a/build/build.ninja" || fail "Debug is not -debug -optimize=0"
same_outputs "$a/build" "$projects/b/build"

step "not reproducible without SOURCE_DATE_EPOCH and the prefix map"
# the same unit compiled in another folder at the clock's time, unmapped
unset SOURCE_DATE_EPOCH
mkdir -p "$work/e"
cp -R "$example" "$work/e/src"
(cd "$work/e/src" && kxc -nologo -cpu=kxb -endian=big -debug -optimize=0 -strict_ansi \
   -define=BLINK_TICKS=8,BLINK_LEDS=4,BLINK_BOARD_SIM -include="$work/e/src/lib,$work/e/src/board" \
   -objectfile="$work/e/main.obj" "$work/e/src/main.c") >"$work/e.build" 2>&1 ||
  { cat "$work/e.build"; fail "compile e"; }
if cmp "$a/build/CMakeFiles/blink.dir/main.c.obj" "$work/e/main.obj" >/dev/null; then
  fail "objects of two folders and times are the same without the map and the time"
fi
grep -a -q "$work/e/src" "$work/e/main.obj" || fail "no source folder in the unmapped object"
grep -a -q "$(date -u +%Y)" "$work/e/main.obj" || fail "no compile time in the object without SOURCE_DATE_EPOCH"
if grep -a -q "$a" "$a/build/CMakeFiles/blink.dir/main.c.obj"; then
  fail "the mapped object holds its folder"
fi

export SOURCE_DATE_EPOCH=1700000000
step "CMake: the C library of kx_add_c_library, examples/hello run"
mkdir -p "$projects/hello"
cp -R "$example/../hello" "$projects/hello/src"
"$cmake" -G Ninja -S "$projects/hello/src" -B "$projects/hello/build" -DCMAKE_MAKE_PROGRAM="$ninja" \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DKX_CPU=kxb -DKX_ENDIAN=big >"$work/hello.configure" 2>&1 ||
  { cat "$work/hello.configure"; fail "configure hello"; }
clean_configure "$work/hello.configure"
"$ninja" -C "$projects/hello/build" >"$work/hello.build" 2>&1 || { cat "$work/hello.build"; fail "build hello"; }
kxsim -cpu=kxb "$projects/hello/build/hello.abs" >"$work/hello.run" || fail "hello.abs exited with $?"
diff "$example/../hello/hello.expected" "$work/hello.run" || fail "hello.abs printed other lines"
"$ninja" -C "$projects/hello/build" >"$work/hello.nothing" 2>&1
grep -q 'no work to do' "$work/hello.nothing" || { cat "$work/hello.nothing"; fail "hello: an unchanged tree rebuilt"; }

if [ -n "$make" ]; then
  # the make include from the install the builds name by KX_ROOT (make
  # cannot include a file whose name holds a blank); the projects' folders
  # hold one
  step "make: build and run"
  for name in m n; do
    mkdir -p "$projects/$name/build"
    cp -R "$example" "$projects/$name/src"
    (cd "$projects/$name/build" && "$make" -f ../src/Makefile KX_ROOT="$work/prefix") >"$work/$name.build" 2>&1 ||
      { cat "$work/$name.build"; fail "make $name"; }
  done
  m=$projects/m/build
  "$kxsim" -cpu=kxb "$m/blink.abs" >"$work/m.run" || fail "make's blink.abs exited with $?"
  diff "$example/blink.expected" "$work/m.run" || fail "make's blink.abs printed other lines"
  step "make: reproducible in a second folder"
  same_outputs "$m" "$projects/n/build"
  if grep -a -q "$projects" "$m/main.obj"; then fail "make's mapped object holds its folder"; fi
  step "make: rebuilds"
  (cd "$m" && "$make" -f ../src/Makefile KX_ROOT="$work/prefix") >"$work/m.nothing" 2>&1
  if grep -q 'kxc\|asmkx' "$work/m.nothing"; then cat "$work/m.nothing"; fail "make: an unchanged tree recompiled"; fi
  touch "$projects/m/src/board/board.h"
  (cd "$m" && "$make" -f ../src/Makefile KX_ROOT="$work/prefix") >"$work/m.header" 2>&1
  units=$(grep -o -- '-objectfile=[a-z]*\.obj' "$work/m.header" | sort | tr '\n' ' ')
  [ "$units" = "-objectfile=led.obj -objectfile=main.obj " ] || { cat "$work/m.header"; fail "make: board.h rebuilt $units"; }
  touch "$projects/m/src/regs.inc"
  (cd "$m" && "$make" -f ../src/Makefile KX_ROOT="$work/prefix") >"$work/m.include" 2>&1
  units=$(grep -o -- '-object[a-z]*=[a-z]*\.obj' "$work/m.include" | sort | tr '\n' ' ')
  [ "$units" = "-object=start.obj " ] || { cat "$work/m.include"; fail "make: regs.inc rebuilt $units"; }
fi

step "bad input"
mkdir -p "$work/bad"
printf 'int f(void) { return 1; }\n' >"$work/bad/u.c"
cd "$work/bad"
status=0
out=$(kxc -nologo -cpu=kxb -dependfile="$work/none/u.d" u.c 2>&1) || status=$?
[ "$status" -ne 0 ] || fail "an unwritable dependency file ended with status 0"
echo "$out" | grep -q 'C3324' || fail "unwritable dependency file: $out"
[ ! -e u.obj ] || fail "an object is left after C3324"
for bad in 12ab -5 "" " 7" 1e9 99999999999999; do
  status=0
  out=$(SOURCE_DATE_EPOCH="$bad" kxc -nologo -cpu=kxb u.c 2>&1) || status=$?
  [ "$status" -ne 0 ] || fail "SOURCE_DATE_EPOCH='$bad' ended with status 0"
  echo "$out" | grep -q 'C3323' || fail "SOURCE_DATE_EPOCH='$bad': $out"
  [ ! -e u.obj ] || fail "an object is left with SOURCE_DATE_EPOCH='$bad'"
done
echo "firmware project: all passed"
