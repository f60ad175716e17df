#!/usr/bin/env python3
"""Sends a signal to a program while it waits for its input, then lets it go on.

usage: signal-run.py SIGNAL FIFO TEXT PROGRAM ARG...
The program is started with its arguments (one of which names FIFO, made here);
once it has opened FIFO for reading, it is sent SIGNAL (TERM, HUP, INT); then
TEXT is written to FIFO and FIFO is closed.  Prints the program's output and
"exit N" (or "signal N" when the signal ended it).
"""
import os
import signal
import subprocess
import sys


def main():
    name, fifo, text = sys.argv[1], sys.argv[2], sys.argv[3]
    os.mkfifo(fifo)
    child = subprocess.Popen(sys.argv[4:], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    # opening for writing waits until the program has opened the FIFO, which it
    # does after installing its handlers
    with open(fifo, 'w') as f:
        child.send_signal(getattr(signal, 'SIG' + name))
        f.write(text)
    out, _ = child.communicate()
    sys.stdout.write(out.decode(errors='replace'))
    code = child.returncode
    print('signal %d' % -code if code < 0 else 'exit %d' % code)
    os.unlink(fifo)


main()
