# Compiles the units with the given kxc options for one model, byte order and
# optimization level, through the assembler and to objects written directly,
# links each set behind the TBR start-up with the sections at the given
# places, runs both images and compares them.
# Usage: tbrrun.sh <kx bin> <model> <byte order> <level> <start-up object> <inputs>
#                  <kxc options> <-start sections> <unit>...
bin=$1 model=$2 order=$3 level=$4 start=$5 inputs=$6 options=$7 sections=$8
shift 8
common="-nologo -cpu=$model -endian=$order"
for unit in "$@"; do
    env KXC_LIB=$bin KXC_TMP=$PWD/tmp kxc $common $options -optimize=$level -code=asmcode -objectfile=a$unit.src $inputs/$unit.c > /dev/null || echo "kxc failed: $unit"
    asmkx a$unit.src $common -object=a$unit.obj | grep 'TOTAL ERRORS'
    env KXC_LIB=$bin KXC_TMP=$PWD/tmp kxc $common $options -optimize=$level -objectfile=d$unit.obj $inputs/$unit.c > /dev/null || echo "kxc failed: $unit"
done
for kind in a d; do
    objects=
    for unit in "$@"; do objects="$objects $kind$unit.obj"; done
    ravbind -nologo $start $objects -form=absolute "-start=$sections" -entry=_start -output=$kind.abs > /dev/null
    ravbind -nologo $start $objects -form=binary "-start=$sections" -output=$kind.bin > /dev/null
    kxsim -cpu=$model $kind.abs
    status=$?
    [ $kind = a ] && echo "assembled status $status" || echo "direct status $status"
done
cmp a.bin d.bin && echo "same image"
