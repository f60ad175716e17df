# xprogram.sh <bin> <testbin> <tests/sim> <work> <back-end options> <program>...:
# each program of tests/sim/programs is made the callee's unit of a two-unit
# program: its main becomes real_main, which a one-line main of another unit
# calls.  The back end inlines across the two unit files under cif_gen_mode 2
# (the callee's unit, with its own calls inlined, written back and compiled
# from its written file), and the program must print what the host's build
# of the same two files prints.  One line a program: "same <program>
# inlined=<n>" (n: main's calls of real_main inlined) or "differs <program>".
set -e
bin=$1 testbin=$2 sim=$3 work=$4 options=$5
shift 5
lib=$work/w/lib-kxb-big
for p in "$@"; do
  d=$work/prog-$p
  rm -rf $d
  mkdir -p $d/tmp
  cd $d
  cp $sim/programs/out.h $sim/programs/check.h .
  sed 's/\bmain\b/real_main/g' $sim/programs/$p.c > c_callee.c
  printf 'int real_main(void);\nint main(void) { return real_main(); }\n' > c_main.c
  cc -std=c89 -w -I$sim/programs -o host c_main.c c_callee.c $sim/programs/out.c -lm
  sh -c './host; echo status $?' > host.txt
  export KXC_LIB=$bin KXC_TMP=$d/tmp
  for u in c_main c_callee; do
    $testbin/kxtest_cmn source $u.cmn $u.c inline=1 include_dir=$bin/ cpu_type=1 endian=0 object_code=2 object_file_name=$u.src
    $testbin/kxtest_cmn status 1 $bin/kxcfrt $u.cmn
  done
  $bin/borvelkx -f c_main.cif -Pback,no_retry -Pinline,exec=TRUE -Pinline,object_gen_mode=1 -Pinline,cif_gen_mode=2 \
    -Pinline,print_message=TRUE "-Pinline,cif=c_callee;" $options c_main.cmn > inline.txt
  $bin/borvelkx -f c_callee.cif -Pback,no_retry c_callee.cmn
  for u in c_main c_callee; do
    $bin/asmkx $u.src -nologo -cpu=kxb -object=$u.obj > /dev/null
  done
  $bin/ravbind -nologo $lib/stc.obj $lib/io.obj $lib/out.obj c_main.obj c_callee.obj -library=$lib/c.lib -form=absolute -start=P,C,D,R,B/1000,S/100000 -entry=_start -output=p.abs > /dev/null
  sh -c "$testbin/kxsim -cpu=kxb p.abs; echo status \$?" > sim.txt
  n=$(grep -c 'main() -> c_callee.c::real_main()' inline.txt || true)
  if cmp -s host.txt sim.txt; then echo "same $p inlined=$n"; else echo "differs $p"; fi
done
