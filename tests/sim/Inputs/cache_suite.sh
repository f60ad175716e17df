# Links every program of a run_programs.py work folder (one configuration),
# runs it with its call profile, links it again with that profile and the
# cache rearrangement under -optimize, and runs that.  Prints a line for each
# program whose two runs differ (output or status) or whose second link
# fails, then the counts: programs, programs rearranged (the module differs
# from the -optimize link without a profile), programs that differ.
# sh cache_suite.sh <kxbin> <kxsim> <work> <configuration> <library folder> [link option]
# (the link option, -debug for one, goes into each of the three links)
bin=$1 sim=$2 work=$3 cfg=$4 lib=$5 more=${6:-}
programs=0 moved=0 differ=0
for d in "$work"/*/"$cfg"; do
    [ -f "$d/p.obj" ] || continue
    name=$(basename "$(dirname "$d")")
    programs=$((programs + 1))
    set -- "$lib/stc.obj" "$lib/io.obj" "$lib/out.obj" "$d/p.obj" -library="$lib/c.lib" -form=absolute \
        -start=P,C,D,R,B/1000,S/100000 -entry=_start $more
    if ! "$bin/ravbind" -nologo "$@" -output="$d/cs-plain.abs" > /dev/null 2>&1; then
        echo "no link: $name"; differ=$((differ + 1)); continue
    fi
    (cd "$d" && "$sim" -cpu=kxb -callprofile=cs.pro cs-plain.abs > cs-plain.out 2> /dev/null; echo $? > cs-plain.rc)
    if ! "$bin/ravbind" -nologo "$@" -optimize -output="$d/cs-opt.abs" > /dev/null 2>&1 ||
       ! "$bin/ravbind" -nologo "$@" -optimize -profile="$d/cs.pro" -cachesize=Size=8,Align=20 \
           -output="$d/cs-cache.abs" > /dev/null 2>&1; then
        echo "cache link fails: $name"; differ=$((differ + 1)); continue
    fi
    (cd "$d" && "$sim" -cpu=kxb cs-cache.abs > cs-cache.out 2> /dev/null; echo $? > cs-cache.rc)
    cmp -s "$d/cs-opt.abs" "$d/cs-cache.abs" || moved=$((moved + 1))
    if ! cmp -s "$d/cs-plain.out" "$d/cs-cache.out" || ! cmp -s "$d/cs-plain.rc" "$d/cs-cache.rc"; then
        echo "differs: $name"; differ=$((differ + 1))
    fi
done
echo "programs $programs"
echo "rearranged $moved"
echo "differ $differ"
