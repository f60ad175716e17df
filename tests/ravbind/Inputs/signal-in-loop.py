#!/usr/bin/env python3
"""Sends a signal to a program while it runs a loop that asks for numbers,
then answers every question the loop may ask: the loop must end at its next
step, not when the answers run out.

usage: signal-in-loop.py SIGNAL MARKER ANSWERS ROUNDS PROGRAM ARG...

The program's output goes to a terminal (so each line reaches this script
as it is written) and its input comes from a pipe.  Once a line holding
MARKER has come (the loop has begun and waits for its first answer), the
program is sent SIGNAL (TERM, HUP, INT); then ANSWERS (words separated by
spaces, each on a line) is written ROUNDS times and the input is closed.
Prints the program's output, the number of MARKER lines that came after
the signal ("asked again N") and "exit N" (or "signal N").  A program still
running after a fail-safe bound (it never answered) is killed and reported
as "killed"; the bound is no measure of speed.
"""
import os
import pty
import select
import signal
import subprocess
import sys
import time

LIMIT = 120


def main():
    name, marker, answers, rounds = sys.argv[1], sys.argv[2].encode(), sys.argv[3], int(sys.argv[4])
    master, slave = pty.openpty()
    child = subprocess.Popen(sys.argv[5:], stdin=subprocess.PIPE, stdout=slave, stderr=slave, start_new_session=True)
    os.close(slave)
    out = b''
    sent_at = None
    deadline = time.monotonic() + LIMIT
    killed = False
    while True:
        if time.monotonic() > deadline:
            os.killpg(child.pid, signal.SIGKILL)
            killed = True
        ready, _, _ = select.select([master], [], [], 0.5)
        if ready:
            try:
                data = os.read(master, 65536)
            except OSError:
                data = b''
            if not data:
                break
            out += data
        elif child.poll() is not None and not ready:
            break
        if sent_at is None and marker in out:
            sent_at = len(out)
            child.send_signal(getattr(signal, 'SIG' + name))
            text = ''.join('%s\n' % a for a in answers.split()) * rounds
            try:
                child.stdin.write(text.encode())
                child.stdin.close()
            except BrokenPipeError:
                pass
    child.wait()
    os.close(master)
    text = out.decode(errors='replace').replace('\r\n', '\n')
    sys.stdout.write(text)
    if sent_at is None:
        print('never asked')
    else:
        print('asked again %d' % out[sent_at:].count(marker))
    code = child.returncode
    print('killed' if killed else 'signal %d' % -code if code < 0 else 'exit %d' % code)


main()
