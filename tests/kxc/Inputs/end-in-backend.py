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


def processes():
    """(pid, session, cmdline) of every live process, one at a time."""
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
        if fields[0] != 'Z':
            yield int(entry), int(fields[3]), cmdline


def session_processes(sid):
    return [cmdline for _, session, cmdline in processes() if session == sid]


def back_end(sid, workdir):
    """The process id of a back end of the run, found as soon as it is met."""
    for pid, session, cmdline in processes():
        if session == sid and 'borvelkx' in cmdline and workdir in cmdline:
            return pid
    return None


def alive(pid):
    try:
        with open('/proc/%d/stat' % pid) as f:
            return f.read().rsplit(')', 1)[1].split()[0] != 'Z'
    except OSError:
        return False


def run(name, workdir, cmd, tries=3):
    number = getattr(signal, 'SIG' + name)
    print('signal %s' % name)
    # The output goes to a file, not a pipe: a back end that lived on would
    # keep a pipe open, and reading it to its end would wait for that.
    log = tempfile.TemporaryFile()
    p = subprocess.Popen(cmd, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
    end = time.monotonic() + 120
    found = None
    while time.monotonic() < end and p.poll() is None:
        found = back_end(p.pid, workdir)
        if found:
            break
        time.sleep(0.02)
    # On a loaded machine the back end met by the search may end before the
    # signal goes: then no signal is sent, and the run is made again.
    if found and not alive(found) and tries > 1:
        p.wait()
        print('the back end ended before the signal: again')
        return run(name, workdir, cmd, tries - 1)
    if not found:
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
