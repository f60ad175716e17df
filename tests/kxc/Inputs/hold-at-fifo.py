#!/usr/bin/env python3
"""Holds a compilation at a FIFO, sends it a signal there, then lets it go on.

usage: hold-at-fifo.py SIGNAL WHOM FIFO PROGRAM ARG...
The program runs in a process group of its own.  FIFO (made here) is a file
that one of the programs it starts opens for reading: once that has
happened, SIGNAL (TERM, HUP, INT) goes to the program alone (WHOM=driver) or
to its whole process group, as a hang-up or a kill of the job does
(WHOM=group); then an empty line is written to FIFO and FIFO is closed.
Prints the program's output and "exit N" (or "signal N").
"""
import errno
import os
import signal
import subprocess
import sys
import time


def main():
    name, whom, fifo = sys.argv[1], sys.argv[2], sys.argv[3]
    os.mkfifo(fifo)
    child = subprocess.Popen(sys.argv[4:], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             start_new_session=True)
    fd = None
    while fd is None and child.poll() is None:
        try:
            fd = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
        except OSError as e:
            if e.errno != errno.ENXIO:
                raise
            time.sleep(0.01)
    if fd is not None:
        sig = getattr(signal, 'SIG' + name)
        if whom == 'group':
            os.killpg(child.pid, sig)
        else:
            child.send_signal(sig)
        os.set_blocking(fd, True)
        try:
            os.write(fd, b'\n')
        except BrokenPipeError:
            pass
        os.close(fd)
    out, _ = child.communicate()
    sys.stdout.write(out.decode(errors='replace'))
    code = child.returncode
    print('signal %d' % -code if code < 0 else 'exit %d' % code)
    os.unlink(fifo)


main()
