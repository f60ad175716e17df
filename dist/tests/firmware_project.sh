#!/bin/sh
# The firmware project end to end, as a new user meets it: the toolchain
# installed to a prefix, its environment script sourced, examples/blink built
# by the CMake toolchain file with Ninja and by the make include, the image
# run on the simulator, exactly the units that read a touched header rebuilt,
# and two builds in two folders byte-identical under SOURCE_DATE_EPOCH and
# the prefix map (at both optimization levels and with -debug), while builds
# without them differ.  Last the bad inputs: a dependency file that cannot be
# written, a SOURCE_DATE_EPOCH that is no number of seconds.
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
for f in bin/kxc bin/asmkx bin/ravbind bin/kx-env lib/kx/kxcprm lib/kx/kxcfrt lib/kx/borvelkx lib/kx/kxctil \
         lib/kx/borvelkx.acf lib/kx/kxcerr.msg lib/kx/kxcerr.off lib/kx/libinc.pak \
         share/kx/kx-toolchain.cmake share/kx/kx.mk share/kx/examples/blink/CMakeLists.txt; do
  [ -e "$work/prefix/$f" ] || fail "installed tree lacks $f"
done

step "kx-env and kxc -help"
out=$(env -u KXC_TMP -u KXC_LIB TMPDIR="$work" sh -c '. "$1/bin/kx-env" && echo "$KXC_LIB|$KXC_TMP" && kxc -help >/dev/null 2>&1; echo "help=$?"' sh "$work/prefix")
case $out in
  "$work/prefix/lib/kx|$work/kxc-"*"help=1") ;;
  *) fail "kx-env: $out" ;;
esac
out=$(env -u KXC_TMP KXC_LIB="$work/prefix/lib/kx" "$work/prefix/bin/kxc" -help 2>&1 || true)
echo "$out" | grep -q C3321 || fail "kxc without KXC_TMP: $out"

# kx-env's variables for the rest; the builds themselves pass their own
. "$work/prefix/bin/kx-env"
toolchain=$work/prefix/share/kx/kx-toolchain.cmake

# configure_build NAME TYPE [cmake options]: a copy of the example in
# work/NAME/src built in work/NAME/build
configure_build() {
  name=$1 type=$2
  shift 2
  mkdir -p "$work/$name"
  cp -R "$example" "$work/$name/src"
  "$cmake" -G Ninja -S "$work/$name/src" -B "$work/$name/build" -DCMAKE_MAKE_PROGRAM="$ninja" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DKX_CPU=kxb -DKX_ENDIAN=big -DCMAKE_BUILD_TYPE="$type" "$@" \
    >"$work/$name.configure" 2>&1 || { cat "$work/$name.configure"; fail "configure $name"; }
  "$ninja" -C "$work/$name/build" >"$work/$name.build" 2>&1 || { cat "$work/$name.build"; fail "build $name"; }
}
# the units a Ninja log compiled, by source name, sorted
compiled() { grep -o -- '-objectfile=[^ ]*' "$1" | sed 's|.*/||' | sort -u | tr '\n' ' '; }

export SOURCE_DATE_EPOCH=1700000000
step "CMake and Ninja: build and run"
configure_build a Release
"$kxsim" -cpu=kxb "$work/a/build/blink.abs" >"$work/a.run" || fail "blink.abs exited with $?"
diff "$example/blink.expected" "$work/a.run" || fail "blink.abs printed other lines"
[ -s "$work/a/build/blink.hex" ] || fail "no HEX image"
grep -q '^:' "$work/a/build/blink.hex" || fail "blink.hex is no Intel HEX"

step "CMake and Ninja: rebuilds"
"$ninja" -C "$work/a/build" -v >"$work/a.nothing" 2>&1
grep -q 'no work to do' "$work/a.nothing" || { cat "$work/a.nothing"; fail "an unchanged tree rebuilt"; }
touch "$work/a/src/board.h"
"$ninja" -C "$work/a/build" -v -d explain >"$work/a.header" 2>&1
[ "$(compiled "$work/a.header")" = "led.c.obj main.c.obj " ] ||
  { cat "$work/a.header"; fail "board.h rebuilt: $(compiled "$work/a.header")"; }

# same_outputs A B: every object, library and image of the two builds equal
same_outputs() {
  (cd "$work/$1/build" && find . -name '*.obj' -o -name '*.lib' -o -name '*.abs' -o -name '*.hex' | sort) >"$work/$1.outputs"
  [ "$(wc -l <"$work/$1.outputs")" -ge 8 ] || { cat "$work/$1.outputs"; fail "$1: outputs missing"; }
  while read -r f; do
    cmp "$work/$1/build/$f" "$work/$2/build/$f" || fail "$1 and $2 differ in $f"
  done <"$work/$1.outputs"
}
step "reproducible: a second folder, Release"
configure_build b Release
same_outputs a b
step "reproducible: Debug (-debug -optimize=0) in both folders"
for name in a b; do
  (cd "$work/$name/build" && "$cmake" -DCMAKE_BUILD_TYPE=Debug . >/dev/null && "$ninja" >"$work/$name.debug" 2>&1) ||
    { cat "$work/$name.debug"; fail "Debug build $name"; }
done
grep -q -- '-debug -optimize=0' "$work/a.debug" "$work/a/build/build.ninja" || fail "Debug is not -debug -optimize=0"
same_outputs a b

step "not reproducible without SOURCE_DATE_EPOCH and the prefix map"
# the same unit compiled in another folder at the clock's time, unmapped
unset SOURCE_DATE_EPOCH
mkdir -p "$work/e"
cp -R "$example" "$work/e/src"
(cd "$work/e/src" && kxc -nologo -cpu=kxb -endian=big -debug -optimize=0 -strict_ansi -define=BLINK_TICKS=8 \
   -include="$work/e/src/lib" -objectfile="$work/e/main.obj" "$work/e/src/main.c") >"$work/e.build" 2>&1 ||
  { cat "$work/e.build"; fail "compile e"; }
if cmp "$work/a/build/CMakeFiles/blink.dir/main.c.obj" "$work/e/main.obj" >/dev/null; then
  fail "objects of two folders and times are the same without the map and the time"
fi
grep -a -q "$work/e/src" "$work/e/main.obj" || fail "no source folder in the unmapped object"
grep -a -q "$(date -u +%Y)" "$work/e/main.obj" || fail "no compile time in the object without SOURCE_DATE_EPOCH"
if grep -a -q "$work/a" "$work/a/build/CMakeFiles/blink.dir/main.c.obj"; then
  fail "the mapped object holds its folder"
fi

if [ -n "$make" ]; then
  export SOURCE_DATE_EPOCH=1700000000
  step "make: build and run"
  mkdir -p "$work/m/build"
  cp -R "$example" "$work/m/src"
  (cd "$work/m/build" && "$make" -f ../src/Makefile KX_ROOT="$work/prefix") >"$work/m.build" 2>&1 ||
    { cat "$work/m.build"; fail "make"; }
  "$kxsim" -cpu=kxb "$work/m/build/blink.abs" >"$work/m.run" || fail "make's blink.abs exited with $?"
  diff "$example/blink.expected" "$work/m.run" || fail "make's blink.abs printed other lines"
  step "make: rebuilds"
  (cd "$work/m/build" && "$make" -f ../src/Makefile KX_ROOT="$work/prefix") >"$work/m.nothing" 2>&1
  if grep -q 'kxc' "$work/m.nothing"; then cat "$work/m.nothing"; fail "make: an unchanged tree recompiled"; fi
  touch "$work/m/src/board.h"
  (cd "$work/m/build" && "$make" -f ../src/Makefile KX_ROOT="$work/prefix") >"$work/m.header" 2>&1
  units=$(grep -o -- '-objectfile=[a-z]*\.obj' "$work/m.header" | sort | tr '\n' ' ')
  [ "$units" = "-objectfile=led.obj -objectfile=main.obj " ] || { cat "$work/m.header"; fail "make: board.h rebuilt $units"; }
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
