# Runs the generator given as $1 with the remaining arguments in the current
# directory and prints "consistent" when its ending agrees with its status
# and no work directory is left; otherwise prints what disagrees.
"$@" > run.out 2>&1
status=$?
ok=1
if grep -q '^Library Generator Completed$' run.out; then
  [ "$status" = 0 ] && [ -f stdlib.lib ] || { echo "completed with status $status"; ok=0; }
elif grep -q '^Library Generator Abort$' run.out; then
  [ "$status" = 1 ] || { echo "aborted with status $status"; ok=0; }
else
  echo "no final line (status $status)"; ok=0
fi
for d in ./????dir; do
  [ -e "$d" ] && { echo "work directory $d left"; ok=0; }
done
[ $ok = 1 ] && echo consistent
rm -f run.out
