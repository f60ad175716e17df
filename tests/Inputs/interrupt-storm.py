#!/usr/bin/env python3
"""Sends ending signals at random points of a program's run and checks what
the run leaves.

    interrupt-storm.py --output FILE [--output FILE...] --interrupted STATUS[,STATUS] [options] -- COMMAND...

The command runs once undisturbed (it must succeed; its outputs are the
reference and its length the span the signals are spread over), then, for
each signal, --runs times with an earlier file in place of every output: after a delay drawn
from a seeded generator the signal goes to the command's process group (as a
terminal sends it) or to the command alone (--to=process).  Each run must end
one of two ways, whatever the timing:

  - interrupted: an --interrupted exit status (or killed by the signal before
    the program could install its handlers), every earlier output byte for
    byte as it was;
  - finished: the success status, every output complete: as long as its
    reference (its bytes may differ where an output holds the time it was
    made).

In both cases the watched directories (--watch, default the output's) hold
exactly what they held before the run: no temporary, no partial output, no
work directory.  A signal whose runs all finished (the machine was slower for
the undisturbed run than later) is sent again, earlier each time, until a run
is cut short.  A failing run is named by its signal, run and delay.

With --repeat=N the signal is sent again and again at short random gaps after
the first one, up to N times in all, for as long as the run lasts: a request
that comes while an earlier one is being handled must end the run the same
way (with --message, an interrupted status comes with that text).  Every
run must be over within a fail-safe limit (--limit seconds, the
bound of a run that waits for ever, never a measure of speed); one that is
not is killed with its whole group and counts as a failure.
"""
import argparse
import os
import random
import signal
import subprocess
import sys
import time

OLD = b"an output of an earlier run\n"


def listing(dirs):
    found = set()
    for d in dirs:
        for root, subdirs, files in os.walk(d):
            for name in subdirs + files:
                found.add(os.path.join(root, name))
    return found


def wait_group(pgid, limit=10.0):
    # The run is over only when every process of its group is gone.
    end = time.monotonic() + limit
    while time.monotonic() < end:
        try:
            os.killpg(pgid, 0)
        except ProcessLookupError:
            return True
        except PermissionError:
            return True
        time.sleep(0.01)
    return False


def run(cmd, env):
    p = subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
    return p


def finish(p, limit):
    """The run's output, and whether it had to be killed at the fail-safe."""
    try:
        out, _ = p.communicate(timeout=limit)
        return out, False
    except subprocess.TimeoutExpired:
        try:
            os.killpg(p.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        out, _ = p.communicate()
        return out, True


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--output", action="append", required=True)
    ap.add_argument("--interrupted", required=True)
    ap.add_argument("--success", type=int, default=0)
    ap.add_argument("--signals", default="INT,QUIT,HUP,TERM")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--to", choices=["group", "process"], default="group")
    ap.add_argument("--watch", action="append", default=[])
    ap.add_argument("--repeat", type=int, default=1)
    ap.add_argument("--limit", type=float, default=60.0)
    ap.add_argument("--message", default=None)
    ap.add_argument("cmd", nargs=argparse.REMAINDER)
    a = ap.parse_args()
    cmd = a.cmd[1:] if a.cmd and a.cmd[0] == "--" else a.cmd
    interrupted = {int(s) for s in a.interrupted.split(",")}
    outputs = [os.path.abspath(o) for o in a.output]
    watch = [os.path.abspath(w) for w in a.watch] or sorted({os.path.dirname(o) for o in outputs})
    env = dict(os.environ)

    for o in outputs:
        if os.path.exists(o):
            os.remove(o)
    before = listing(watch)
    start = time.monotonic()
    p = run(cmd, env)
    out, hung = finish(p, a.limit)
    span = time.monotonic() - start
    if hung:
        print("FAIL: the undisturbed run was still running after %.0f s" % a.limit)
        return 1
    wait_group(p.pid)
    if p.returncode != a.success or not all(os.path.exists(o) for o in outputs):
        sys.stdout.write(out.decode(errors="replace"))
        print("FAIL: the undisturbed run ended with %d" % p.returncode)
        return 1
    reference = {}
    for o in outputs:
        with open(o, "rb") as f:
            reference[o] = f.read()
        os.remove(o)
    expected = listing(watch) | set(outputs)
    if listing(watch) != before:
        print("FAIL: the undisturbed run left %s" % sorted(listing(watch) - before))
        return 1

    rng = random.Random(a.seed)
    failures = 0
    counts = {}

    def one_run(name, number, i, delay):
        nonlocal failures
        for o in outputs:
            with open(o, "wb") as f:
                f.write(OLD)
        p = run(cmd, env)
        started = time.monotonic()
        time.sleep(delay)
        sent = 0
        while sent < a.repeat and p.poll() is None:
            if sent:
                time.sleep(rng.uniform(0.0, 0.02))
            try:
                if a.to == "group":
                    os.killpg(p.pid, number)
                else:
                    os.kill(p.pid, number)
            except ProcessLookupError:
                pass
            sent += 1
        out, hung = finish(p, a.limit)
        took = time.monotonic() - started
        gone = wait_group(p.pid)
        what = "SIG%s run %d (%.3f s of %.3f s, %d sent)" % (name, i, delay, span, sent)
        if hung:
            counts["hung"] = counts.get("hung", 0) + 1
            failures += 1
            print("FAIL: %s: still running after %.0f s" % (what, a.limit))
            sys.stdout.write(out.decode(errors="replace"))
            return "hung", took
        now = {}
        for o in outputs:
            now[o] = None
            if os.path.exists(o):
                with open(o, "rb") as f:
                    now[o] = f.read()
        rc = p.returncode
        if rc in interrupted or rc == -number:
            kind = "interrupted"
            changed = [os.path.basename(o) for o in outputs if now[o] != OLD]
            ok = not changed
            problem = "the earlier output was changed: %s" % " ".join(changed) if not ok else ""
            if a.message and rc in interrupted and a.message not in out.decode(errors="replace"):
                ok = False
                problem += (" " if problem else "") + "no \"%s\"" % a.message
        elif rc == a.success:
            kind = "finished"
            short = [os.path.basename(o) for o in outputs
                     if now[o] is None or now[o] == OLD or len(now[o]) != len(reference[o])]
            ok = not short
            problem = "the output is not the complete one: %s" % " ".join(short) if not ok else ""
        else:
            kind, ok, problem = "status %d" % rc, False, "unexpected exit status %d" % rc
        left = listing(watch) ^ expected
        if left:
            ok = False
            problem += (" " if problem else "") + "left behind: %s" % sorted(left)
        if not gone:
            ok = False
            problem += " a process of the run is still alive"
        counts[kind] = counts.get(kind, 0) + 1
        if not ok:
            failures += 1
            print("FAIL: %s: %s" % (what, problem))
            sys.stdout.write(out.decode(errors="replace"))
        for extra in listing(watch) - expected:
            if not os.path.isdir(extra):
                os.remove(extra)
        return kind, took

    for name in a.signals.split(","):
        number = getattr(signal, "SIG" + name)
        cut = False
        for i in range(a.runs):
            kind, took = one_run(name, number, i, rng.uniform(0.0, span * 0.9))
            cut = cut or kind == "interrupted"
        # A loaded machine may make the undisturbed run slower than the later
        # ones, so that every signal comes too late: each signal is sent
        # earlier until one run is cut short (at the latest at its start).
        shrink = span
        extra = 0
        while not cut and extra < 6:
            shrink = min(shrink, took) / 2
            delay = rng.uniform(0.0, shrink) if extra < 5 else 0.0
            kind, took = one_run(name, number, a.runs + extra, delay)
            cut = kind == "interrupted"
            extra += 1
        if not cut:
            print("FAIL: SIG%s never cut a run short" % name)
            failures += 1
    for o in outputs:
        if os.path.exists(o):
            os.remove(o)
    print("runs: " + ", ".join("%s %d" % (k, counts[k]) for k in sorted(counts)))
    print("FAILURES: %d" % failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
