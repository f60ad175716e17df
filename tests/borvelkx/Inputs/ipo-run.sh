# ipo-run.sh <bin> <testbin> <tests/sim> <work> <big|little> <name> <C file>...:
# the C files become unit files of one directory, one interprocedural run of
# the back end (-F) compiles them all, each unit's code is assembled, linked
# with the C library that run_programs.py left in <work>/w, and run on the
# simulator; prints the program's output and status.  IPO_ITEMS holds more
# items of the unit records (ansi=1, include_dir=...), IPO_BACK more options
# of the back end's run; IPO_OBJECT=1 has the back end write each unit's
# object itself (no assembly source, no asmkx).  IPO_KXC=1 makes the units
# and the records with kxc (C89 rules, the work files kept), as a user's
# build leaves them, instead of records of their own; IPO_ITEMS then holds
# more options of kxc.
set -e
bin=$1 testbin=$2 sim=$3 work=$4 order=$5 name=$6
shift 6
d=$work/ipo-$name-$order
rm -rf $d
mkdir -p $d/tmp $d/units $d/out
cd $d
lib=$work/w/lib-kxb-$order
export KXC_LIB=$bin KXC_TMP=$d/tmp
endian=0
[ "$order" = little ] && endian=1
units=
output="object_code=2 object_file_name=$d/out/UNIT.src"
[ "${IPO_OBJECT:-0}" = 1 ] && output="object_code=1 object_file_name=$d/out/UNIT.obj"
for c in "$@"; do
  u=$(basename $c .c)
  cp $c .
  if [ "${IPO_KXC:-0}" = 1 ]; then
    KXC_TMP=$d/tmp/ $bin/kxc -nologo -cpu=kxb -endian=$order -strict_ansi -optimize=1 -code=asmcode -extra=cnt=4 -objectfile=out/$u.src $IPO_ITEMS $u.c >&2
    mv $u.cif units/
    units="$units $u"
    continue
  fi
  $testbin/kxtest_cmn source $u.cmn $u.c include_dir=$bin/ cpu_type=1 endian=$endian $(echo $output | sed "s/UNIT/$u/") $IPO_ITEMS
  $testbin/kxtest_cmn status 1 $bin/kxcfrt $u.cmn
  mv $u.cif units/
  units="$units $u"
done
# the record of the first unit: every other unit's files are named like its
first=$(basename $1 .c)
ORVEL_OPTS="-Pback,no_retry" $bin/borvelkx -F units -Pback,ipo_available=TRUE $IPO_BACK $first.cmn
objs=
for u in $units; do
  if [ "${IPO_OBJECT:-0}" = 1 ]; then
    cp out/$u.obj $u.obj
  else
    $bin/asmkx out/$u.src -nologo -cpu=kxb -endian=$order -object=$u.obj > /dev/null
  fi
  objs="$objs $u.obj"
done
$bin/ravbind -nologo $lib/stc.obj $lib/io.obj $lib/out.obj $objs $IPO_LINK -library=$lib/c.lib -form=absolute -start=P,C,D,R,B/1000,S/100000 -entry=_start -output=p.abs > /dev/null
set +e
$testbin/kxsim -cpu=kxb p.abs
echo status $?
