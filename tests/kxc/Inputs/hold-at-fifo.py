#!/usr/bin/env python3
"""Holds a compilation at a FIFO, sends it a signal there, then lets it go on.

usage: hold-at-fifo.py SIGNAL WHOM FIFO [--reader=N] PROGRAM ARG...
The program runs in a process group of its own.  FIFO (made here) is a file
that the programs it starts open for reading.  Each process that opens it
gets an empty line and the end of the file; the N-th process (default 1) is
held there instead: SIGNAL (TERM, HUP, INT) goes to the program alone
(WHOM=driver) or to its whole process group, as a hang-up or a kill of the
job does (WHOM=group), and only then does that process get its line.
Each reader is let go only once it has closed the FIFO again (its process
id no longer holds it, from /proc), so it is never taken for the next one.
Prints the program's output and "exit N" (or "signal N").
"""
import errno
import os
import signal
import subprocess
import sys
import time


def readers(path):
    """Process ids that have path open."""
    found = set()
    for pid in os.listdir('/proc'):
        if not pid.isdigit() or int(pid) == os.getpid():
            continue
        try:
            for fd in os.listdir('/proc/%s/fd' % pid):
                if os.readlink('/proc/%s/fd/%s' % (pid, fd)) == path:
                    found.add(int(pid))
                    break
        except OSError:
            pass
    return found


def feed(fifo):
    """Opens FIFO for writing while a reader has it open; None once none has."""
    try:
        fd = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
    except OSError as e:
        if e.errno != errno.ENXIO:
            raise
        return None
    os.set_blocking(fd, True)
    return fd


def answer(fd):
    try:
        os.write(fd, b'\n')
    except BrokenPipeError:
        pass
    os.close(fd)


def main():
    name, whom, fifo = sys.argv[1], sys.argv[2], sys.argv[3]
    args = sys.argv[4:]
    held = 1
    if args and args[0].startswith('--reader='):
        held = int(args[0].split('=', 1)[1])
        args = args[1:]
    fifo = os.path.abspath(fifo)
    os.mkfifo(fifo)
    child = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
    count = 0
    while child.poll() is None:
        fd = feed(fifo)
        if fd is None:
            time.sleep(0.01)
            continue
        count += 1
        # the reader's open returns with ours: wait until it shows
        pids = set()
        while not pids and child.poll() is None:
            pids = readers(fifo)
            if not pids:
                time.sleep(0.01)
        if count >= held:
            sig = getattr(signal, 'SIG' + name)
            if whom == 'group':
                os.killpg(child.pid, sig)
            else:
                child.send_signal(sig)
            answer(fd)
            break
        answer(fd)
        # the next open must not meet this reader before it has closed
        while child.poll() is None and readers(fifo) & pids:
            time.sleep(0.01)
    out, _ = child.communicate()
    sys.stdout.write(out.decode(errors='replace'))
    code = child.returncode
    print('signal %d' % -code if code < 0 else 'exit %d' % code)
    os.unlink(fifo)


main()
