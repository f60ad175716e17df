#!/usr/bin/env python3
"""Straight-line functions for the C form of the IL read back.

ilc_gen.py --seed N --count K --out DIR writes DIR/ilc_funcs.c (K functions
g0 ... of random parameter and result types: char, short, int, unsigned,
long long, unsigned long long (returned through memory in the MIL form
without optimization), float, double; constants of both signs and of every
width; no branch, which the form does not keep) and DIR/ilc_main.c, which calls each function on a few
arguments and prints every result's bits, so that the host's build and the
module read back print the same lines; DIR/functions names them.  Each
function is
guarded by WRITTEN_<name>, as ilc_round_trip.sh expects (ILC_INPUTS=DIR).
"""
import argparse
import os
import random

INTS = ['signed char', 'short', 'int', 'unsigned', 'long long', 'unsigned long long']
FLOATS = ['float', 'double']


def const(rng, t):
    if t == 'float':
        return '%s%.6ef' % (rng.choice(['', '-']), rng.uniform(0.001, 1000.0))
    if t == 'double':
        return '%s%.15e' % (rng.choice(['', '-']), rng.uniform(0.001, 1000.0))
    big = t.endswith('long long')
    v = rng.choice([rng.randint(0, 7), rng.randint(100, 40000), rng.randint(1 << 20, 1 << 31)] +
                   ([rng.randint(1 << 33, 1 << 62)] if big else []))
    # unsigned arithmetic on the values keeps the signed results defined
    return '%s%d%s' % (rng.choice(['', '-']) if not t.startswith('unsigned') else '', v, 'LL' if big else '')


def expr(rng, t, names, depth):
    if depth == 0 or rng.random() < 0.3:
        return rng.choice(names) if rng.random() < 0.6 else '(%s)%s' % (t, const(rng, t))
    a = expr(rng, t, names, depth - 1)
    b = expr(rng, t, names, depth - 1)
    if t in FLOATS:
        return '(%s %s %s)' % (a, rng.choice(['+', '-', '*']), b)
    op = rng.choice(['+', '-', '*', '^', '&', '|', '<<', '>>'])
    u = 'unsigned long long' if t.endswith('long long') else 'unsigned'
    if op in ('<<', '>>'):
        return '(%s)((%s)%s %s %d)' % (t, u, a, op, rng.randint(0, 7))
    # through the unsigned type: no signed overflow
    return '(%s)((%s)%s %s (%s)%s)' % (t, u, a, op, u, b)


def function(rng, k):
    result = rng.choice(INTS + FLOATS)
    value = 'long long' if result == 'struct gen' else result
    params = [rng.choice(INTS + FLOATS) for _ in range(rng.randint(1, 3))]
    names = ['p%d' % i for i in range(len(params))]
    lines = ['#ifndef WRITTEN_g%d' % k]
    lines.append('%s g%d(%s)' % (result, k, ', '.join('%s %s' % (t, n) for t, n in zip(params, names))))
    lines.append('{')
    # a floating value reaches an unsigned type through a signed one: a
    # negative value converted to an unsigned type is undefined
    local = ['v'] + ['(%s)%s%s' % (value, '(long long)' if t in FLOATS and value not in FLOATS else '', n)
                     for t, n in zip(params, names)]
    lines.append('    %s v = %s;' % (value, local[1]))
    for _ in range(rng.randint(2, 6)):
        lines.append('    v = %s;' % expr(rng, value, local, 3))
    if result == 'struct gen':
        lines.append('    {')
        lines.append('        struct gen r;')
        lines.append('        r.lo = (unsigned)v;')
        lines.append('        r.hi = (unsigned)((unsigned long long)v >> 32);')
        lines.append('        return r;')
        lines.append('    }')
    else:
        lines.append('    return v;')
    lines.append('}')
    lines.append('#endif')
    return result, params, '\n'.join(lines)


def argument(rng, t, i):
    if t in FLOATS:
        return '(%s)(%d.25 * (i + %d))' % (t, rng.randint(-9, 9), i)
    return '(%s)(i * %d + %d)' % (t, rng.randint(-300000, 300000), rng.randint(-9, 9))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--seed', type=int, required=True)
    ap.add_argument('--count', type=int, default=8)
    ap.add_argument('--out', required=True)
    args = ap.parse_args()
    rng = random.Random(args.seed)
    funcs = [function(rng, k) for k in range(args.count)]
    head = 'struct gen { unsigned lo, hi; };\n'
    with open(os.path.join(args.out, 'ilc_funcs.c'), 'w') as f:
        f.write('/* ilc_gen.py --seed %d --count %d */\n' % (args.seed, args.count))
        f.write(head)
        for _, _, text in funcs:
            f.write(text + '\n')
    with open(os.path.join(args.out, 'functions'), 'w') as f:
        f.write(' '.join('g%d' % k for k in range(len(funcs))) + '\n')
    with open(os.path.join(args.out, 'ilc_main.c'), 'w') as f:
        f.write('#include <stdio.h>\n#include <string.h>\n' + head)
        for k, (result, params, _) in enumerate(funcs):
            f.write('%s g%d(%s);\n' % (result, k, ', '.join(params)))
        f.write('static void bits(const void *p, int n)\n{\n    unsigned u[2];\n'
                '    if (n == 4) {\n        memcpy(u, p, 4);\n        printf("%08x ", u[0]);\n'
                '    } else {\n        unsigned long long w;\n        memcpy(&w, p, 8);\n'
                '        printf("%08x%08x ", (unsigned)(w >> 32), (unsigned)w);\n    }\n}\n')
        f.write('int main(void)\n{\n    int i;\n    for (i = -2; i < 3; i++) {\n')
        for k, (result, params, _) in enumerate(funcs):
            call = 'g%d(%s)' % (k, ', '.join(argument(rng, t, j) for j, t in enumerate(params)))
            if result == 'struct gen':
                f.write('        { struct gen r = %s; printf("%%08x%%08x ", r.hi, r.lo); }\n' % call)
            elif result in FLOATS:
                f.write('        { %s r = %s; bits(&r, (int)sizeof r); }\n' % (result, call))
            else:
                f.write('        { unsigned long long r = (unsigned long long)%s; printf("%%08x%%08x ", '
                        '(unsigned)(r >> 32), (unsigned)r); }\n' % call)
        f.write('        printf("\\n");\n    }\n    return 0;\n}\n')


if __name__ == '__main__':
    main()
