# Compiles tbrcalls.c and tbrpeer.c with -tbr for one model, byte order and
# optimization level, through the assembler and to objects written directly,
# links each pair behind the TBR start-up, runs both images and compares them.
# Usage: tbrrun.sh <kx bin> <model> <byte order> <level> <start-up object> <inputs>
bin=$1 model=$2 order=$3 level=$4 start=$5 inputs=$6
common="-nologo -cpu=$model -endian=$order"
for unit in tbrcalls tbrpeer; do
    env KXC_LIB=$bin KXC_TMP=$PWD/tmp kxc $common -tbr -optimize=$level -code=asmcode -objectfile=a$unit.src $inputs/$unit.c > /dev/null || echo "kxc failed: $unit"
    asmkx a$unit.src $common -object=a$unit.obj | grep 'TOTAL ERRORS'
    env KXC_LIB=$bin KXC_TMP=$PWD/tmp kxc $common -tbr -optimize=$level -objectfile=d$unit.obj $inputs/$unit.c > /dev/null || echo "kxc failed: $unit"
done
for kind in a d; do
    ravbind -nologo $start ${kind}tbrcalls.obj ${kind}tbrpeer.obj -form=absolute '-start=P/1000,$TBR,S/8000' -entry=_start -output=$kind.abs > /dev/null
    ravbind -nologo $start ${kind}tbrcalls.obj ${kind}tbrpeer.obj -form=binary '-start=P/1000,$TBR,S/8000' -output=$kind.bin > /dev/null
    kxsim -cpu=$model $kind.abs
    status=$?
    [ $kind = a ] && echo "assembled status $status" || echo "direct status $status"
done
cmp a.bin d.bin && echo "same image"
