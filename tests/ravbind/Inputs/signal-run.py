#!/usr/bin/env python3
"""Sends a signal to a program while it waits for its input, then lets it go on.

usage: signal-run.py SIGNAL FIFO TEXT PROGRAM ARG...
The program is started with its arguments (one of which names FIFO, made here);
once it has opened FIFO for reading, it is sent SIGNAL (TERM, HUP, INT); then
TEXT and a line end are written to FIFO and FIFO is closed.  Prints the program's output and
"exit N" (or "signal N" when the signal ended it).
"""
import errno
import os
import signal
import subprocess
import sys
import time


def main():
    name, fifo, text = sys.argv[1], sys.argv[2], sys.argv[3]
    os.mkfifo(fifo)
    child = subprocess.Popen(sys.argv[4:], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    # the FIFO opens for writing once the program has opened it for reading,
    # which it does after installing its handlers; a program that ends first
    # (it never opened the FIFO) is reported as it ended
    fd = None
    while fd is None and child.poll() is None:
        try:
            fd = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
        except OSError as e:
            if e.errno != errno.ENXIO:
                raise
            time.sleep(0.01)
    if fd is not None:
        child.send_signal(getattr(signal, 'SIG' + name))
        os.set_blocking(fd, True)
        try:
            os.write(fd, (text + '\n').encode())
        except BrokenPipeError:
            pass
        os.close(fd)
    out, _ = child.communicate()
    sys.stdout.write(out.decode(errors='replace'))
    code = child.returncode
    print('signal %d' % -code if code < 0 else 'exit %d' % code)
    os.unlink(fifo)


main()
