# Links a suite program of a run_programs.py --object work folder as the
# suite does, runs it with its call profile, links it again with the profile
# and runs that.  Prints the number of moves and whether the two runs gave
# the same output and status; ends with 1 when a step fails.
# sh cache_relink.sh <kxbin> <kxsim> <work> <program> <config> <cpu> <endian>
bin=$1 sim=$2 work=$3 prog=$4 cfg=$5 cpu=$6 endian=$7
lib=$work/lib-$cpu-$endian
cd "$work/$prog/$cfg" || exit 1
link="$bin/ravbind -nologo $lib/stc.obj $lib/io.obj $lib/out.obj p.obj -library=$lib/c.lib -form=absolute
    -start=P,C,D,R,B/1000,S/100000 -entry=_start"
$link -output=plain.abs > /dev/null || exit 1
"$sim" -cpu=$cpu -callprofile=plain.pro plain.abs > plain.out 2> /dev/null
before=$?
$link -output=placed.abs -profile=plain.pro -cachesize=Size=8,Align=20 -investigate=OPT_CACHE=104 > placed.txt || exit 1
"$sim" -cpu=$cpu placed.abs > placed.out 2> /dev/null
after=$?
moves=$(grep -c '^move ok!$' placed.txt)
if [ $before = $after ] && cmp -s plain.out placed.out; then same="the same output"; else same="OUTPUT DIFFERS"; fi
echo "$prog moved $moves, $same"
