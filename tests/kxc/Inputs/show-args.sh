#!/bin/sh
# A stand-in for kxc or asmkx in the tests of kx-launch: prints its
# environment's two variables and its argument vector, one word in brackets
# each; as asmkx it writes the file named by -dependency= with one include
# file whose name holds a blank.
echo "KXC_LIB=$KXC_LIB KXC_TMP=$KXC_TMP"
for word in "$@"; do
  printf '[%s] ' "$word"
  case $word in
    -dependency=*) printf '%s\n' "$PWD/inc one.inc" >"${word#-dependency=}" ;;
  esac
done
echo
