#!/usr/bin/env python3
"""Sends one ending signal to the driver alone while the real back end runs.

usage: end-in-backend.py SIGNAL[,SIGNAL...] WORKDIR -- kxc ARGS...

Starts the command in a session of its own, waits until a borvelkx process of
the run (one whose command line names WORKDIR, the KXC_TMP folder) exists,
sends SIGNAL to the driver only (as `timeout --foreground` or a `kill` of its
process id does) and waits for the driver.  Prints the driver's status and
output, then how many processes of the session are still alive a few seconds
later (the back end and its retry attempt must have ended with the driver)
and what the work folder kept; one run per signal named.
"""
import os
import signal
import subprocess
import sys
import tempfile
import time


def session_processes(sid):
    found = []
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open('/proc/%s/stat' % entry) as f:
                fields = f.read().rsplit(')', 1)[1].split()
            with open('/proc/%s/cmdline' % entry, 'rb') as f:
                cmdline = f.read().replace(b'\0', b' ').decode('latin-1')
        except OSError:
            continue
        # fields after the name: state ppid pgrp session ...
        if int(fields[3]) == sid and fields[0] != 'Z':
            found.append(cmdline)
    return found


def run(name, workdir, cmd):
    number = getattr(signal, 'SIG' + name)
    print('signal %s' % name)
    # The output goes to a file, not a pipe: a back end that lived on would
    # keep a pipe open, and reading it to its end would wait for that.
    log = tempfile.TemporaryFile()
    p = subprocess.Popen(cmd, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
    end = time.monotonic() + 120
    while time.monotonic() < end and p.poll() is None:
        if any('borvelkx' in c and workdir in c for c in session_processes(p.pid)):
            break
        time.sleep(0.02)
    else:
        # Say why the run ended without the back end, never a traceback.
        print('the back end never ran')
        if p.poll() is not None:
            log.seek(0)
            print('status=%d' % p.returncode)
            print(log.read().decode('latin-1').strip())
            return
    os.kill(p.pid, number)
    p.wait()
    # A back end that got the signal is gone once the driver has waited for
    # it; give one that is still ending a moment, not the minutes of its work.
    left = session_processes(p.pid)
    end = time.monotonic() + 10
    while left and time.monotonic() < end:
        time.sleep(0.05)
        left = session_processes(p.pid)
    if left:
        os.killpg(p.pid, signal.SIGKILL)
    log.seek(0)
    print('status=%d' % p.returncode)
    print(log.read().decode('latin-1').strip())
    print('alive=%d %s' % (len(left), ' | '.join(left)))
    print('kept=[%s]' % ' '.join(sorted(os.listdir(workdir))))


def main():
    workdir = sys.argv[2]
    cmd = sys.argv[sys.argv.index('--') + 1:]
    for name in sys.argv[1].split(','):
        run(name, workdir, cmd)
        sys.stdout.flush()


main()
