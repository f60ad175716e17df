# xgen.sh <bin> <testbin> <tests/sim> <work> <mode> <count> <seed>...: for
# each seed, the two-unit program of xvalues_gen.py with <count> pairs is
# built by the host and, through xfiles.sh in <mode>, with each g of the
# main unit inlined into its h of the callee's unit.  One line a seed:
# "same <seed> inlined=<n>" (n: calls inlined) or "differs <seed>".
set -e
bin=$1 testbin=$2 sim=$3 work=$4 mode=$5 count=$6
shift 6
for seed in "$@"; do
  d=$work/gen-$seed
  rm -rf $d
  mkdir -p $d
  edges=$(python3 $sim/Inputs/xvalues_gen.py $seed $count $d)
  cc -std=c89 -w -o $d/host $d/gen_main.c $d/gen_callee.c
  sh -c "$d/host; echo status \$?" > $d/host.txt
  env XDIR=$d sh $sim/Inputs/xfiles.sh $bin $testbin $sim $work $mode gen "-Pinline,inline_edge:$edges:" > $d/kx.txt || true
  n=$(grep -c '^inlining' $d/kx.txt || true)
  if grep -v '^inlining\|^total inlining\|is modified$' $d/kx.txt | cmp -s $d/host.txt -; then
    echo "same $seed inlined=$n"
  else
    echo "differs $seed"
  fi
done
