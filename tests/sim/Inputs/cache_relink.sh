# Links a suite program of a run_programs.py --object work folder as the
# suite does, runs it with its call profile, links it again with the profile
# and runs that.  Prints the number of moves and whether the two runs gave
# the same output and status, then how much the P section grew ("P grew
# <bytes>", "P GREW <bytes>" beyond 32 bytes); ends with 1 when a step fails.
# The link's trace of the pairs and moves and of the literal loads written
# anew is left in placed.txt.
# sh cache_relink.sh <kxbin> <kxsim> <work> <program> <config> <cpu> <endian>
bin=$1 sim=$2 work=$3 prog=$4 cfg=$5 cpu=$6 endian=$7
lib=$work/lib-$cpu-$endian
cd "$work/$prog/$cfg" || exit 1
link="$bin/ravbind -nologo $lib/stc.obj $lib/io.obj $lib/out.obj p.obj -library=$lib/c.lib -form=absolute
    -start=P,C,D,R,B/1000,S/100000 -entry=_start"
$link -output=plain.abs > /dev/null || exit 1
"$sim" -cpu=$cpu -callprofile=plain.pro plain.abs > plain.out 2> /dev/null
before=$?
$link -output=placed.abs -profile=plain.pro -cachesize=Size=8,Align=20 -investigate=OPT_CACHE=104,OPT_CACHE=108 > placed.txt || exit 1
"$sim" -cpu=$cpu placed.abs > placed.out 2> /dev/null
after=$?
moves=$(grep -c '^move ok!$' placed.txt)
if [ $before = $after ] && cmp -s plain.out placed.out; then same="the same output"; else same="OUTPUT DIFFERS"; fi
echo "$prog moved $moves, $same"
python3 - plain.abs placed.abs <<'PY'
import sys
def p_size(path):
    m = open(path, 'rb').read()
    o = 'little' if m[5] == 1 else 'big'
    u = lambda at, n: int.from_bytes(m[at:at + n], o)
    shoff, size, count, names = u(32, 4), u(46, 2), u(48, 2), u(50, 2)
    table = u(shoff + names * size + 16, 4)
    for i in range(count):
        at = shoff + i * size
        name = table + u(at, 4)
        if m[name:m.index(b'\0', name)] == b'P':
            return u(at + 20, 4)
    return 0
grew = p_size(sys.argv[2]) - p_size(sys.argv[1])
print('P %s %d' % ('grew' if grew <= 32 else 'GREW', grew))
PY
