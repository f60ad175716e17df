#!/bin/sh
# A recording prelinker for the prelinker tests: it keeps its argument and a copy
# of the interface file, then writes the instantiation object named by the file's
# "-t" line as a copy of $TAMSEL_OBJECT, and ends with $TAMSEL_STATUS (default 0).
echo "$@" > tamsel-args.txt
file=$(echo "$1" | sed -e 's/^-w"//' -e 's/"$//')
cp "$file" tamsel-interface.txt
target=$(sed -n 's/^-t//p' "$file")
if [ -n "$TAMSEL_OBJECT" ]; then cp "$TAMSEL_OBJECT" "$target"; fi
exit "${TAMSEL_STATUS:-0}"
