#!/bin/sh
# Starts the driver, interrupts it while the back end stand-in sleeps, and
# prints the driver's exit status.   interrupt.sh <kxc arguments...>
KXTEST_SLEEP_borvelkx=5 kxc "$@" &
pid=$!
# Wait until the back end has started (its line is in the log).
i=0
while [ $i -lt 100 ] && ! grep -q '^borvelkx' "$KXTEST_LOG" 2>/dev/null; do
  sleep 0.05
  i=$((i + 1))
done
kill -INT $pid
wait $pid
echo "status=$?"
