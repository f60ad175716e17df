"""Runs a table of small sources through kxcfrt, each alone, and checks its
numbered message: the line that ends with the mark //! must carry the
message, no other message of a warning or error level may appear, and the
run must end as its level says (an error: status 7 and no unit file; a
warning: status 5 and the unit file).  A case whose number is 0 is a valid
source: status 1, no warning or error, a unit file.
A table module calls main(CASES, PROLOGUE) with CASES a list of
(name, source, number).  Prints one line per case: its name and "ok", or
what went wrong; the exit status is 1 when any case went wrong.
Usage: <table>.py WORK_DIR"""
import os
import subprocess
import sys

MARK = '//!'


def messages(base):
    """(line, number) of every message of the run, and the dump itself."""
    dump = subprocess.run(['frt_msgdump', base + '.msg', base + '.cmn'], stdout=subprocess.PIPE,
                          universal_newlines=True).stdout
    found = []
    for text in dump.splitlines():
        if text.startswith('counts:') or text == 'no messages':
            continue
        place, _, rest = text.partition(': ')
        line = int(place.split(':')[1])
        found.append((line, int(rest.split()[0])))
    return found, dump


def check(work, env, index, name, source, number, prologue):
    base = os.path.join(work, 'c%d' % index)
    for old in (base + '.msg', base + '.cif'):
        if os.path.exists(old):
            os.remove(old)
    text = prologue + source + '\n'
    with open(base + '.c', 'w') as f:
        f.write(text)
    lines = text.splitlines()
    marked = [i + 1 for i, l in enumerate(lines) if l.rstrip().endswith(MARK)]
    subprocess.run(['kxtest_cmn', 'source', base + '.cmn', base + '.c'], check=True)
    rc = subprocess.run(['kxcfrt', base + '.cmn'], env=env, stdout=subprocess.DEVNULL).returncode
    found, dump = messages(base)
    loud = [m for m in found if m[1] >= 1000]
    unit = os.path.exists(base + '.cif')
    if number == 0:
        want = []
        status = 1
    else:
        want = [(marked[0] if marked else 0, number)]
        status = 7 if number >= 2000 else 5
    if rc == status and loud == want and unit == (status != 7):
        return True
    print('%s: status %d, unit file %s, messages %s (want %s at line %s)' %
          (name, rc, 'written' if unit else 'none', ' | '.join(dump.splitlines()), number or 'none',
           want[0][0] if want else '-'))
    return False


def main(cases, prologue=''):
    work = os.path.abspath(sys.argv[1])
    os.makedirs(os.path.join(work, 'tmp'), exist_ok=True)
    env = dict(os.environ, KXC_TMP=os.path.join(work, 'tmp'))
    bad = 0
    for i, (name, source, number) in enumerate(cases):
        if check(work, env, i, name, source, number, prologue):
            print('%s ok' % name)
        else:
            bad += 1
    return 1 if bad else 0
