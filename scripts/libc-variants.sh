#!/bin/sh
# libc-variants.sh [BIN] [OUT]: builds the C library with kxstdgen for every
# model, both byte orders (kxa: big only), and each of -pic=1, -reent,
# -nofloat and the floating-point precisions (-fpu=single and -fpu=double on
# the models with a double-precision unit, -double=float on the others),
# one library per variant in OUT (default ./libc-variants), and prints one
# line per variant.  Each build takes about a minute on one core; the run
# stops at the first failure.
bin=$(cd "${1:-$(dirname "$0")/../build/bin}" && pwd)
out=${2:-libc-variants}
mkdir -p "$out/tmp" && out=$(cd "$out" && pwd) || exit 1
export KXC_LIB="$bin" KXC_TMP="$out/tmp" PATH="$bin:$PATH"
for model in kxa kxb kxbf kxd kxdf kxe kxm kxmfpu kxbdsp; do
  for endian in big little; do
    [ $model = kxa ] && [ $endian = little ] && continue
    case $model in
      kxe|kxmfpu) precisions="-fpu=single -fpu=double" ;;
      kxbdsp) precisions="-dspc" ;;
      *) precisions="-double=float" ;;
    esac
    for extra in "" -pic=1 -reent -nofloat $precisions; do
      name=$model-$endian$(echo "$extra" | tr -d '=-')
      mkdir -p "$out/$name"
      if (cd "$out/$name" && kxstdgen -head=ctype,stdio,stdlib,string -cpu=$model -endian=$endian $extra \
            -output=c.lib > gen.log 2>&1); then
        echo "$name: $(wc -c < "$out/$name/c.lib") bytes"
      else
        echo "$name: failed"
        tail -5 "$out/$name/gen.log"
        exit 1
      fi
    done
  done
done
