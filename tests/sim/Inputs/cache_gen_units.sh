# Builds every program folder of units that cachegen.py --units wrote, on the
# host and for the simulator (kxb, the given byte order), runs the plain link
# with its call profile (output equal to the host's), links it again with the
# profile and the cache rearrangement under -optimize and runs that.  Prints
# a line for each program that fails a step or whose runs differ, then the
# counts: programs, programs rearranged (the module differs from the
# -optimize link without a profile), programs that differ.  A rearranging
# link that runs for a minute counts as failing.
# sh cache_gen_units.sh <kxbin> <kxsim> <library folder> <support folder> <programs> <work> <big|little>
bin=$1 sim=$2 lib=$3 support=$4 programs=$5 work=$6 order=$7
programs_n=0 moved=0 differ=0
for p in "$programs"/*/; do
    name=$(basename "$p")
    d="$work/$name"
    mkdir -p "$d/tmp" || exit 1
    programs_n=$((programs_n + 1))
    objs=
    for u in "$p"u*.c; do
        o="$d/$(basename "$u" .c).obj"
        env KXC_LIB="$bin" KXC_TMP="$d/tmp" "$bin/kxc" -nologo -cpu=kxb -endian=$order -strict_ansi -optimize=1 \
            -goptimize -code=machinecode -include="$support" -objectfile="$o" "$u" > /dev/null 2>&1 ||
            { echo "no compile: $name"; differ=$((differ + 1)); continue 2; }
        objs="$objs $o"
    done
    cc -std=c89 -w -I"$support" -o "$d/host" "$p"u*.c "$support/out.c" || { echo "no host: $name"; continue; }
    "$d/host" > "$d/host.out"; echo $? > "$d/host.rc"
    set -- "$lib/stc.obj" "$lib/io.obj" "$lib/out.obj" $objs -library="$lib/c.lib" -form=absolute \
        -start=P,C,D,R,B/1000,S/100000 -entry=_start
    if ! "$bin/ravbind" -nologo "$@" -output="$d/plain.abs" > /dev/null 2>&1; then
        echo "no link: $name"; differ=$((differ + 1)); continue
    fi
    (cd "$d" && "$sim" -cpu=kxb -callprofile=p.pro plain.abs > plain.out 2> /dev/null; echo $? > plain.rc)
    if ! cmp -s "$d/host.out" "$d/plain.out" || ! cmp -s "$d/host.rc" "$d/plain.rc"; then
        echo "plain differs from the host: $name"; differ=$((differ + 1)); continue
    fi
    if ! "$bin/ravbind" -nologo "$@" -optimize -output="$d/opt.abs" > /dev/null 2>&1 ||
       ! timeout -s KILL 15 "$bin/ravbind" -nologo "$@" -optimize -profile="$d/p.pro" -cachesize=Size=8,Align=20 \
           -output="$d/cache.abs" > /dev/null 2>&1; then
        echo "cache link fails: $name"; differ=$((differ + 1)); continue
    fi
    (cd "$d" && "$sim" -cpu=kxb cache.abs > cache.out 2> /dev/null; echo $? > cache.rc)
    cmp -s "$d/opt.abs" "$d/cache.abs" || moved=$((moved + 1))
    if ! cmp -s "$d/plain.out" "$d/cache.out" || ! cmp -s "$d/plain.rc" "$d/cache.rc"; then
        echo "differs: $name"; differ=$((differ + 1))
    fi
done
echo "programs $programs_n"
echo "rearranged $moved"
echo "differ $differ"
