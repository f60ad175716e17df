# Checks the debugging information of every cache-rearranged module a
# cache_suite.sh run left in a run_programs.py work folder (one
# configuration): for main and each function fN of the program, its entry,
# line rows and frame follow its symbol, and no location range reaches
# across its edges, and it lies inside the address ranges of one unit with no
# unit's range across its edges (cache_dwarf.py).  Prints each line that does
# not hold, then "checked <modules>".
# sh cache_dwarf_suite.sh <tests/sim> <work> <configuration>
src=$1 work=$2 cfg=$3
checked=0
for d in "$work"/*/"$cfg"; do
    [ -f "$d/cs-cache.abs" ] || continue
    name=$(basename "$(dirname "$d")")
    checked=$((checked + 1))
    set -- main $(llvm-readelf -s "$d/cs-cache.abs" | awk '$8 ~ /^_f[0-9]+$/ { print substr($8, 2) }')
    python3 "$src/Inputs/cache_dwarf.py" "$d/cs-cache.abs" "$@" | grep "NOT" | sed "s/^/$name: /"
    llvm-dwarfdump --debug-loc "$d/cs-cache.abs" 2> /dev/null |
        python3 "$src/Inputs/cache_dwarf.py" --ranges "$d/cs-cache.abs" "$@" | grep "ACROSS" | sed "s/^/$name: /"
    llvm-dwarfdump --debug-aranges "$d/cs-cache.abs" 2> /dev/null |
        python3 "$src/Inputs/cache_dwarf.py" --aranges "$d/cs-cache.abs" "$@" | grep "ACROSS" | sed "s/^/$name: /"
done
echo "checked $checked"
