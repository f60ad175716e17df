#!/usr/bin/env python3
"""Constant subscripts at the edge of the 32-bit address space.

For every form a constant subscript takes (an element of a global, static
or automatic array, of a pointer, of an array member, of a two-dimensional
array by its row or by a column whose sum with the row leaves the range,
its address in a function and in a static initializer, the index written
first) and every element size (1, 2, 4, 8 and a 12-byte
structure), the largest index whose displacement in bytes still fits in
32 signed bits compiles, and one more (or one less, below zero) is
"C3206 (F) Array index too large" at the line of the subscript, status 1,
no object, at both levels.  Under sizeof nothing is evaluated: no message.

Prints "FAIL <case>: <what>" per wrong case, then "cases <n>; <f> failed".
"""
import argparse
import os
import subprocess
import sys

TYPES = [('char', 1), ('short', 2), ('int', 4), ('double', 8), ('struct t', 12)]
PRELUDE = 'struct t { int a, b, c; };\n'


def forms(ty):
    """(name, declarations, line 2 holding the subscript N)."""
    return [
        ('global', '%s x[4];\nint f(void) { return sizeof x[N] + (int)&x[N]; }\n' % ty, True),
        ('read', '%s x[4]; %s y;\nint f(void) { y = x[N]; return 0; }\n' % (ty, ty), True),
        ('static', 'static %s x[4]; %s y;\nint f(void) { y = x[N]; return 0; }\n' % (ty, ty), True),
        ('local', '%s y;\nint f(void) { %s x[4]; y = x[N]; return 0; }\n' % (ty, ty), True),
        ('pointer', '%s y;\nint f(%s *x) { y = x[N]; return 0; }\n' % (ty, ty), True),
        ('member', 'struct s { int k; %s m[4]; } v; %s y;\nint f(void) { y = v.m[N]; return 0; }\n' % (ty, ty), True),
        ('rows', '%s x[4][1]; %s y;\nint f(void) { y = x[N][0]; return 0; }\n' % (ty, ty), True),
        ('address', '%s x[4];\n%s *f(void) { return &x[N]; }\n' % (ty, ty), True),
        ('initializer', '%s x[4];\n%s *p = &x[N];\n' % (ty, ty), True),
        ('reversed', '%s x[4]; %s y;\nint f(void) { y = N[x]; return 0; }\n' % (ty, ty), True),
        ('sizeof', '%s x[4];\nint f(void) { return sizeof x[N]; }\n' % ty, False),
        # each subscript fits, their sum from the array's start does not
        ('columns', '%s x[4][4]; %s y;\nint f(void) { y = x[4][N]; return 0; }\n' % (ty, ty), True),
    ]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--kxbin', required=True)
    ap.add_argument('--work', required=True)
    a = ap.parse_args()
    env = dict(os.environ, KXC_LIB=a.kxbin, KXC_TMP=os.path.join(a.work, 'tmp'))
    os.makedirs(env['KXC_TMP'], exist_ok=True)
    cases = failed = 0
    for ty, size in TYPES:
        top = (2**31 - 1) // size
        bottom = -(2**31 // size)
        edges = [(str(top), False), (str(top + 1), True), (str(bottom), False), (str(bottom - 1), True)]
        for form, text, evaluated in forms(ty):
            for index, beyond in (edges if form != 'columns' else [(str(top - 16), False), (str(top - 15), True)]):
                if form == 'reversed' and index.startswith('-'):
                    index = '(' + index + ')'
                expect_error = beyond and evaluated
                for level in (0, 1):
                    cases += 1
                    name = '%s %s [%s] -optimize=%d' % (form, ty, index, level)
                    src = os.path.join(a.work, 'c%d.c' % cases)
                    obj = os.path.join(a.work, 'c%d.obj' % cases)
                    body = text.replace('[N]', '[' + index + ']').replace('N[x]', index + '[x]')
                    with open(src, 'w') as f:
                        f.write(PRELUDE + body)
                    r = subprocess.run([os.path.join(a.kxbin, 'kxc'), '-nologo', '-cpu=kxb', '-optimize=%d' % level,
                                        src, '-objectfile=' + obj], env=env, capture_output=True, text=True,
                                       errors='replace')
                    out = r.stdout + r.stderr
                    want = 'c%d.c(3) : C3206 (F) Array index too large' % cases
                    if expect_error:
                        ok = r.returncode == 1 and want in out and not os.path.exists(obj) and 'Internal' not in out
                    else:
                        ok = r.returncode == 0 and 'C3206' not in out and os.path.exists(obj)
                    if not ok:
                        failed += 1
                        print('FAIL %s: status %d, %s' % (name, r.returncode, ' '.join(out.split())[:200]))
                    for p in (src, obj):
                        if os.path.exists(p):
                            os.remove(p)
    print('cases %d; %d failed' % (cases, failed))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
