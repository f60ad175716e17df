"""Programs whose loop tests read a variable set to a constant in front.

The loop optimizer folds a test when the one definition of each variable it
reads that reaches it assigns a constant: the zero-trip test that post-test
conversion leaves in front of a loop, the test of an iteration peeled off a
loop.  Each generated function sets a variable (a local, a static, a global,
a local whose address is taken, a parameter) to a constant and then, before
the loop, changes it or not in one of the ways a search for that one
definition has to see: a call that writes it, a store through a pointer to
it, an assignment on one arm of a test, an assignment in a loop in front, a
compound assignment, a store to another variable; the loop's start or limit
is that variable (with --control, also the loop's control variable itself,
the loop starting from what reaches it, or a second variable the loop steps
along with its own), the loop counts up or down, runs
none, one or several iterations, and the variable is read after the loop.  Each function prints
what it computed.  The programs go into the folder given, for
tests/sim/run_programs.py (with --support naming the folder of out.c).

usage: reaching_gen.py FOLDER [--seed N] [--programs N] [--functions N] [--control]
"""
import argparse
import os
import random

KINDS = ['local', 'static', 'global', 'addressed', 'param']
CHANGES = ['none', 'call', 'pointer', 'branch', 'loop', 'compound', 'other', 'call_other']
ROLES = ['limit', 'start']


def function(rng, k, roles):
    kind = rng.choice(KINDS)
    change = rng.choice(CHANGES)
    role = rng.choice(roles)
    value = rng.choice([0, 1, 2, 5, 9])
    other = rng.choice([0, 3, 7])
    down = rng.random() < 0.3
    v = 'g%d' % k if kind == 'global' else 'v'
    decl, pre = [], []
    if kind == 'global':
        decl.append('int %s;' % v)
    head = 'static int f%d(int p, int n)' % k
    body = ['    int i, s = 0, t = 0;']
    if kind == 'local' or kind == 'addressed':
        body.append('    int v;')
    if kind == 'static':
        body.append('    static int v;')
    if kind == 'param':
        body.append('    int *q = &p;')
        v = 'p'
    if kind == 'addressed':
        body.append('    int *q = &v;')
    body.append('    %s = %d;' % (v, value))
    if change == 'call':
        if kind == 'global':
            decl.append('static void w%d(int x) { %s = x; }' % (k, v))
            body.append('    w%d(n);' % k)
        elif kind in ('addressed', 'param'):
            decl.append('static void w%d(int *r, int x) { *r = x; }' % k)
            body.append('    w%d(q, n);' % k)
        else:
            body.append('    %s = step(n);' % v)
    elif change == 'call_other':
        body.append('    t = step(n);')
    elif change == 'pointer':
        if kind in ('addressed', 'param'):
            body.append('    *q = n;')
        elif kind == 'global':
            decl.append('int *pg%d = &%s;' % (k, v))
            body.append('    *pg%d = n;' % k)
        else:
            body.append('    cell = n;')
    elif change == 'branch':
        body.append('    if (n > %d)' % other)
        body.append('        %s = %d;' % (v, other))
    elif change == 'loop':
        body.append('    for (i = 0; i < n; i++)')
        body.append('        %s += 1;' % v)
    elif change == 'compound':
        body.append('    %s += n;' % v)
    elif change == 'other':
        body.append('    t = %d + n;' % other)
    i = 'i'
    if role == 'control':
        i = v
        if down:
            body.append('    for (; %s > -3; %s--)' % (v, v))
        else:
            body.append('    for (; %s < 6; %s++)' % (v, v))
    elif role == 'induction':
        body.append('    for (i = 0; i < 6; i++) {')
        body.append('        s = s * 3 + a[(%s + 16) & 31] + t;' % v)
        body.append('        %s %s= 3;' % (v, '-' if down else '+'))
        body.append('    }')
        body.append('    return s + %s * 5 + i;' % v)
        return decl, [head, '{'] + body + ['}']
    elif role == 'limit':
        if down:
            body.append('    for (i = 8; i > %s; i--)' % v)
        else:
            body.append('    for (i = 0; i < %s; i++)' % v)
    else:
        if down:
            body.append('    for (i = %s; i > -3; i--)' % v)
        else:
            body.append('    for (i = %s; i < 6; i++)' % v)
    body.append('        s = s * 3 + a[(%s + 16) & 31] + t;' % i)
    body.append('    return s + %s * 5 + %s;' % (v, i))
    return decl, [head, '{'] + body + ['}']


def program(rng, functions, roles):
    decls = ['#include "out.h"', '', 'int a[32];', 'int cell;',
             'static int step(int x) { cell += x; return x + 1; }']
    defs, calls = [], []
    for k in range(functions):
        d, f = function(rng, k, roles)
        decls += d
        defs += f + ['']
        for n in (0, 1, 4):
            calls.append('    put_hex((unsigned)f%d(%d, %d));' % (k, n + 2, n))
    main = ['int main(void)', '{', '    int i;', '    for (i = 0; i < 32; i++)',
            '        a[i] = (i * 13) % 7 - 3;'] + calls + ['    put_hex((unsigned)cell);', '    return 0;', '}']
    return '\n'.join(decls + [''] + defs + main) + '\n'


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('folder')
    ap.add_argument('--seed', type=int, default=1)
    ap.add_argument('--programs', type=int, default=4)
    ap.add_argument('--functions', type=int, default=12)
    ap.add_argument('--control', action='store_true')
    args = ap.parse_args()
    roles = ROLES + ['control', 'induction'] if args.control else ROLES
    os.makedirs(args.folder, exist_ok=True)
    rng = random.Random(args.seed)
    for n in range(args.programs):
        with open(os.path.join(args.folder, 'reach%d.c' % n), 'w') as f:
            f.write(program(rng, args.functions, roles))


if __name__ == '__main__':
    main()
