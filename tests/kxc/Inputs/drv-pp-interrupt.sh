#!/bin/sh
# Starts the driver on a source that includes the FIFO `fifo` (made here, in
# the current folder), sends the signal to the driver alone once the
# preprocessor has opened the FIFO (the writer's open returns only then), and
# prints the driver's exit status.
#   drv-pp-interrupt.sh <signal> <kxc arguments...>
sig=$1
shift
rm -f fifo
mkfifo fifo
kxc "$@" &
pid=$!
sh -c "exec 3>fifo; kill -$sig $pid; exec sleep 30" >/dev/null 2>&1 &
writer=$!
wait $pid
echo "status=$?"
kill $writer 2>/dev/null
rm -f fifo
