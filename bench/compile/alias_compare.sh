#!/usr/bin/env bash
# The alias analysis of two builds compared over generated functions of
# pointers (tests/borvelkx/Inputs/alias_gen.py): each unit is compiled by
# both under several alias settings, and the code, the alias dump
# (-Pdflow,alias_dump=2) and the Object table's dump with every alias list
# (-Pdflow,dump_object) must be the same byte for byte.
#   bench/compile/alias_compare.sh BIN-A BIN-B [FIRST LAST]
# Seeds FIRST to LAST (default 1 to 100); a unit of seed s has 8 + s % 20
# statements.  JOBS units run at once (default 1).  A difference is reported
# with the folder that keeps both sides; the status is 1 when one was found.
# Lists ordered by address (-Pdflow,object_list_order_is_object_number=0)
# follow where the storage lies, which two builds need not share, so that
# order is compared with the lists in order of creation only.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
a=$(cd "$1" && pwd)
b=$(cd "$2" && pwd)
first=${3:-1}
last=${4:-100}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export root a b work

one() {
  local seed=$1 dir="$work/$1" bad=0
  local dumps="-Pdflow,alias_dump=2 -Pdflow,dump=1 -Pdflow,dump_object=1 -Pdflow,dump_all_pre_lil_gen=1"
  dumps+=" -Pdflow,dump_all_post_lil_gen=1"
  local sets=("" "-Pdflow,pointer_analysis=1" "-Pdflow,pointer_analysis=2"
              "-Pdflow,pointer_analysis=1 -Pdflow,alias_chain_order_is_random=1 -Pdflow,object_list_order_is_object_number=0"
              "-Pdflow,alias_chain_order_is_random=1 -Pdflow,object_list_order_is_object_number=0"
              "-Pdflow,pointer_analysis=1 -Pdflow,ansi_alias=1 -Pdflow,safe_alias=0")
  mkdir -p "$dir/run/tmp"
  python3 "$root/tests/borvelkx/Inputs/alias_gen.py" "$seed" $((8 + seed % 20)) >"$dir/run/u.c"
  local k=0 set side bin f
  for set in "${sets[@]}"; do
    k=$((k + 1))
    for side in a b; do
      bin=$a
      [ $side = b ] && bin=$b
      (cd "$dir/run" && rm -f alias_dump_file dflow_dump_file.PPT u.src &&
        env KXC_LIB="$bin/" KXC_TMP="$dir/run/tmp" ORVEL_OPTS="-Pback,no_retry $dumps $set" \
          "$bin/kxc" -nologo -optimize=1 -code=asmcode -objectfile=u.src u.c >log 2>&1
        echo $? >rc)
      mkdir -p "$dir/$k$side"
      mv "$dir"/run/{rc,log,u.src,alias_dump_file,dflow_dump_file.PPT} "$dir/$k$side/" 2>/dev/null
      # (the dumps name records by their addresses, and the alias dump its date)
      sed -i -E '/ALIAS ANALYSIS DUMP FILE/d; s/\[[0-9A-F]{8}\]/[X]/g; s/0x[0-9a-f]+/0xX/g' \
        "$dir/$k$side"/alias_dump_file "$dir/$k$side"/dflow_dump_file.PPT 2>/dev/null
    done
    [ "$(cat "$dir/${k}a/rc")" = 0 ] || echo "seed $seed [$set]: the first build stops"
    for f in rc u.src alias_dump_file dflow_dump_file.PPT log; do
      if ! cmp -s "$dir/${k}a/$f" "$dir/${k}b/$f"; then
        echo "seed $seed [$set]: $f differs"
        bad=1
      fi
    done
  done
  if [ $bad = 1 ]; then
    mkdir -p /tmp/alias-compare && cp -r "$dir" "/tmp/alias-compare/$seed" && echo "  kept in /tmp/alias-compare/$seed"
  fi
  rm -rf "$dir"
}
export -f one
seq "$first" "$last" | xargs -P "${JOBS:-1}" -I{} bash -c 'one {}' | tee "$work/report"
n=$(grep -c differs "$work/report")
echo "seeds $first to $last: $n differences"
[ "$n" = 0 ]
