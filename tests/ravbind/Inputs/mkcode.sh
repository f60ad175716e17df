#!/bin/sh
# mkcode.sh M: module M's source on standard output: an exported code label c<M>
# with 64 words of its own (256 bytes, H'MMKKMMKK for word K) in section P, and a
# word in section D that refers to the label.  In module 5 the last code word
# refers to c0 instead, so that its code is edited by relocation.
m=$1
printf "        .EXPORT c%d\n" "$m"
[ "$m" = 5 ] && printf "        .IMPORT c0\n"
printf "        .SECTION P,CODE,ALIGN=4\nc%d:\n" "$m"
last=63
[ "$m" = 5 ] && last=62
k=0
while [ $k -le $last ]; do
  printf "        .DATA.L H'%02X%02X%02X%02X\n" "$m" "$k" "$m" "$k"
  k=$((k + 1))
done
[ "$m" = 5 ] && printf "        .DATA.L c0\n"
printf "        .SECTION D,DATA,ALIGN=4\n        .DATA.L c%d\n        .END\n" "$m"
