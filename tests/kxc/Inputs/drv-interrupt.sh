#!/bin/sh
# Starts the driver, interrupts it once the named phase stand-in has started
# (its line is in $KXTEST_LOG; the stand-in sleeps, see KXTEST_SLEEP_<phase>),
# and prints the driver's exit status.   drv-interrupt.sh <phase> <kxc arguments...>
# The signal is SIGINT, or the one named by KXTEST_KILL (TERM, HUP, ...).
phase=$1
shift
kxc "$@" &
pid=$!
i=0
while [ $i -lt 200 ] && ! grep -q "^$phase" "$KXTEST_LOG" 2>/dev/null; do
  sleep 0.05
  i=$((i + 1))
done
kill -${KXTEST_KILL:-INT} $pid
wait $pid
echo "status=$?"
