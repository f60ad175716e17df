#!/usr/bin/env python3
"""Constraint violations of C89 that the front end itself must diagnose:
each case is compiled alone by kxcfrt, which must end with errors (status
7), report the numbered message at the case's line and write no unit file.
Prints one line per case: its name, then "ok" or what went wrong.
Usage: constraints.py WORK_DIR"""
import os
import subprocess
import sys

PROLOGUE = '''struct S { int x; } s, t;
int a, n, *p, *q, **b;
double d;
int f(void)
{
'''
# (name, statement, message number)
CASES = [
    ('address of an address', 'b = & &a;', 2238),
    ('address of a constant', 'p = &3;', 2238),
    ('address of a sum', 'p = &(a + 1);', 2238),
    ('address of an increment', 'p = &n++;', 2238),
    ('minus structure', 't = -s;', 2209),
    ('plus structure', 't = +s;', 2209),
    ('not structure', 'return !s;', 2207),
    ('complement structure', 't = ~s;', 2210),
    ('complement double', 'return ~d;', 2210),
    ('minus pointer', 'p = -p;', 2209),
    ('complement pointer', 'q = ~p;', 2210),
    ('indirection of an int', 'n = *a;', 2208),
    ('store through an int', '*a = 1;', 2208),
    ('cast of a structure', 'return (int)s;', 2212),
    ('cast to a structure', 't = (struct S)s;', 2212),
    ('cast of a double to a pointer', 'p = (int *)d;', 2235),
    ('cast of a pointer to a double', 'd = (double)p;', 2235),
]


def main():
    work = os.path.abspath(sys.argv[1])
    os.makedirs(os.path.join(work, 'tmp'), exist_ok=True)
    env = dict(os.environ, KXC_TMP=os.path.join(work, 'tmp'))
    line = PROLOGUE.count('\n') + 1
    bad = 0
    for i, (name, stmt, number) in enumerate(CASES):
        base = os.path.join(work, 'c%d' % i)
        with open(base + '.c', 'w') as f:
            f.write(PROLOGUE + '    ' + stmt + '\n    return 0;\n}\n')
        subprocess.run(['kxtest_cmn', 'source', base + '.cmn', base + '.c'], check=True)
        rc = subprocess.run(['kxcfrt', base + '.cmn'], env=env, stdout=subprocess.DEVNULL).returncode
        msgs = subprocess.run(['frt_msgdump', base + '.msg', base + '.cmn'], stdout=subprocess.PIPE,
                              universal_newlines=True).stdout
        want = '1:%d: %d' % (line, number)
        unit = os.path.exists(base + '.cif')
        if rc == 7 and want in msgs and not unit:
            print('%s ok' % name)
        else:
            bad += 1
            print('%s: status %d, unit file %s, messages %s (want %s)' %
                  (name, rc, 'written' if unit else 'none', ' | '.join(msgs.splitlines()), want))
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
