#!/usr/bin/env bash
# What the interprocedural data flow does to the program suite: every
# program of tests/sim/programs goes through one interprocedural run of the
# back end (-F over its unit file, kxb, big endian) once with the data flow
# off (-Pip_dflow,exec=FALSE, the ordinary compilation of the unit) and once
# on, is linked and run on the simulator (kxsim -profile), and for the
# programs whose output is the same both times the executed instructions and
# the bytes of the program's code (P) section are summed.
#   bench/compile/ipd_bench.sh [build-dir] [more back-end options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
shift || true
extra=("$@")
bin=$build/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export KXC_LIB=$bin KXC_TMP=$work/tmp
mkdir -p "$KXC_TMP"
python3 "$root/tests/sim/run_programs.py" --kxbin="$bin" --kxsim="$build/testbin/kxsim" --runtime="$root/runtime" \
  --programs="$root/tests/sim/programs" --work="$work/w" --exceptions="$root/tests/sim/programs/exceptions.txt" \
  --configs=kxb-big-O1 hello >/dev/null
lib=$work/w/lib-kxb-big

code_bytes() {
  local size
  size=$(readelf -SW "$1" | sed -n 's/^ *\[ *[0-9]*\] P  *PROGBITS  *[0-9a-f]*  *[0-9a-f]*  *\([0-9a-f]*\) .*/\1/p')
  echo $((16#${size:-0}))
}

# build <program> <dir> <back-end options...>: prints "<instructions> <code bytes>"
# and leaves the output in <dir>/out.txt; nothing when a step fails
build() {
  local c=$1 d=$2
  shift 2
  rm -rf "$d" && mkdir -p "$d/units" "$d/out"
  (
    cd "$d"
    cp "$c" p.c
    "$build/testbin/kxtest_cmn" source p.cmn p.c include_dir="$root/tests/sim/programs/" cpu_type=1 endian=0 \
      ansi=1 object_code=2 object_file_name="$d/out/p.src" >/dev/null
    "$build/testbin/kxtest_cmn" status 1 "$bin/kxcfrt" p.cmn >/dev/null 2>&1
    mv p.cif units/
    ORVEL_OPTS=-Pback,no_retry "$bin/borvelkx" -F units -Pback,ipo_available=TRUE "$@" p.cmn >/dev/null 2>&1
    "$bin/asmkx" out/p.src -nologo -cpu=kxb -endian=big -object=p.obj >/dev/null
    "$bin/ravbind" -nologo "$lib/stc.obj" "$lib/io.obj" "$lib/out.obj" p.obj -library="$lib/c.lib" -form=absolute \
      -start=P,C,D,R,B/1000,S/100000 -entry=_start -output=p.abs >/dev/null
    set +e
    "$build/testbin/kxsim" -cpu=kxb -profile p.abs >out.txt 2>err.txt
    echo "status $?" >>out.txt
    set -e
    n=$(sed -n 's/^kxsim: \([0-9]*\) instructions$/\1/p' err.txt)
    echo "${n:-0} $(code_bytes p.obj)"
  ) 2>/dev/null || true
}

total_off=0 total_on=0 bytes_off=0 bytes_on=0 count=0 changed=0
for c in "$root"/tests/sim/programs/*.c; do
  name=$(basename "$c" .c)
  [ "$name" = out ] && continue
  off=$(build "$c" "$work/off-$name" -Pip_dflow,exec=FALSE "${extra[@]}")
  on=$(build "$c" "$work/on-$name" "${extra[@]}")
  [ -n "$off" ] && [ -n "$on" ] || continue
  cmp -s "$work/off-$name/out.txt" "$work/on-$name/out.txt" || { echo "output differs: $name"; continue; }
  read -r i0 b0 <<<"$off"
  read -r i1 b1 <<<"$on"
  [ "$i0" -gt 0 ] || continue
  total_off=$((total_off + i0)) total_on=$((total_on + i1)) bytes_off=$((bytes_off + b0)) bytes_on=$((bytes_on + b1))
  count=$((count + 1))
  [ "$i0" != "$i1" ] || [ "$b0" != "$b1" ] && { changed=$((changed + 1)); printf '%-16s %10d -> %10d instructions, %6d -> %6d code bytes\n' "$name" "$i0" "$i1" "$b0" "$b1"; }
done
echo "== $count programs ($changed changed)"
printf 'executed instructions: %d without the data flow, %d with it\n' "$total_off" "$total_on"
printf 'code bytes:            %d without the data flow, %d with it\n' "$bytes_off" "$bytes_on"
