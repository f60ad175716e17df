"""Programs of loops and loop nests for the unrolling of any trip and of outer
loops.

Each generated program holds eight functions of one fixed layout, eleven
lines each from line 5, so that the loop of function k stands on line
9 + 11 * k in every program: a list option naming those lines (amounts 2, 3
and 4 in turn) asks the unrolling to unroll each of them.  A function is a
single loop (its body one block or two, an accumulation, a store read back,
the control variable read after the loop) or a two-deep nest (its inner
loop's bounds constant, the function's arguments or the outer control
variable; a body reading another array at offsets, writing the array it
reads at offsets that may or may not forbid the interchange, a scalar set
before it is read, a sum over the nest, a recurrence through a scalar); the
loops count up or down by steps of 1, 2 or 3 from constants or arguments to
constants or arguments, with <, <=, > and >= tests, so that their trips are
none, one, a few or a dozen, constant or not, and leave every remainder of
an unrolling by 2, 3 or 4 (the first program's nests have constant trips
that leave none, one or the amount less one, and its last loops run from an
argument to a constant).  main calls each function with several argument
pairs and prints its result and a checksum of the arrays.  The programs go
into the folder given, for tests/sim/run_programs.py (with --support naming
the folder of out.c).

usage: unroll_gen.py FOLDER [--seed N] [--programs N]
"""
import argparse
import os
import random

FUNCTIONS = 8
LINES = 11
FIRST = 5
ARGS = [(0, 0), (1, 3), (2, 1), (5, 4), (7, 7), (10, 12), (12, 0), (4, 11)]


def loop_header(rng, var, low_arg, high_arg):
    """for (...) of var: bounds from 0..12 or an argument, up or down."""
    step = rng.choice([1, 1, 2, 3])
    up = rng.random() < 0.7
    start = rng.choice(['0', '1', '3', low_arg])
    limit = rng.choice(['4', '9', '12', high_arg])
    if up:
        op = rng.choice(['<', '<='])
        return 'for (%s = %s; %s %s %s; %s += %d)' % (var, start, var, op, limit, var, step), (start, limit)
    op = rng.choice(['>', '>='])
    return 'for (%s = %s; %s %s %s; %s -= %d)' % (var, limit, var, op, start, var, step), (limit, start)


def clamp_arg(name):
    return '((%s) < 0 ? 0 : (%s) > 12 ? 12 : (%s))' % (name, name, name)


def single(rng):
    head, _ = loop_header(rng, 'i', 'n', 'm')
    o = rng.choice([-2, -1, 0, 1, 2])
    kind = rng.choice(['plain', 'branch', 'sum', 'readback'])
    if kind == 'plain':
        body = ['        z[i + 3] = w[i + %d] * 3 + i;' % (o + 3), '        t += i;']
    elif kind == 'branch':
        body = ['        if (w[i + %d] > i) z[i + 3] = w[i + 3] - i;' % (o + 3), '        else s += w[i + 3];']
    elif kind == 'sum':
        body = ['        s += w[i + %d] + z[i + 3];' % (o + 3), '        t = t * 3 + i;']
    else:
        body = ['        z[i + 3] = z[i + %d] + w[i + 3];' % (o + 3), '        s += z[i + 3];']
    return ['    ' + head + ' {'] + body + ['    }']


def nest(rng):
    outer, _ = loop_header(rng, 'i', 'n', 'm')
    inner_bounds = rng.choice(['const', 'const', 'args', 'args', 'args', 'triangle'])
    if inner_bounds == 'const':
        inner, _ = loop_header(rng, 'j', '2', '10')
    elif inner_bounds == 'args':
        inner, _ = loop_header(rng, 'j', 'n', 'm')
    else:
        inner = 'for (j = 0; j < i; j++)'
    a, b, c, d = (rng.choice([-2, -1, 0, 1, 2]) for _ in range(4))
    kind = rng.choice(['read', 'read', 'read', 'read', 'self', 'private', 'sum', 'recurrence'])
    if kind == 'read':
        stmt = 'x[i + 3][j + 3] = y[i + %d][j + %d] + y[i + %d][j + %d] * 3 + i - j;' % (a + 3, b + 3, c + 3, d + 3)
    elif kind == 'self':
        stmt = 'x[i + 3][j + 3] = x[i + %d][j + %d] + y[i + 3][j + 3];' % (a + 3, b + 3)
    elif kind == 'private':
        stmt = '{ t = y[i + %d][j + %d] * 2; x[i + 3][j + 3] = t + i; }' % (a + 3, b + 3)
    elif kind == 'sum':
        stmt = 's += y[i + %d][j + %d] - x[i + 3][j + 3];' % (a + 3, b + 3)
    else:
        stmt = 's = s * 3 + y[i + %d][j + %d];' % (a + 3, b + 3)
    return ['    ' + outer, '        ' + inner, '            ' + stmt, '    /* */']


def boundary(rng, k):
    """A nest of constant outer trip leaving a remainder of none, one or the
    amount less one when unrolled by its function's amount."""
    amount = 2 + k % 3
    if k >= 6:
        # a single loop from an argument to a constant limit
        return ['    for (i = n; i < 11; i++) {', '        z[i + 3] = w[i + 2] * 3 + i;', '        t += i;', '    }']
    trip = 2 * amount + [0, 1, amount - 1][k % 3 if k < 3 else (k // 3 + k) % 3]
    down = k % 2 == 1
    outer = ('for (i = %d; i > 0; i--)' % trip) if down else ('for (i = 0; i < %d; i++)' % trip)
    inner = rng.choice(['for (j = 0; j < m; j++)', 'for (j = 1; j <= 9; j += 2)'])
    stmt = 'x[i + 1][j + 3] = y[i][j + 2] + y[i + 1][j + 3] * 3 + i - j;'
    return ['    ' + outer, '        ' + inner, '            ' + stmt, '    /* */']


def function(rng, k, edges=False):
    lines = ['static int f%d(int n, int m)' % k, '{', '    int i = 0, j = 0; unsigned s = 0, t = 0;',
             '    n = %s; m = %s;' % (clamp_arg('n'), clamp_arg('m'))]
    lines += boundary(rng, k) if edges else single(rng) if rng.random() < 0.3 else nest(rng)
    lines += ['    return (int)(s + t * 5u) + i * 7 + j;', '}']
    while len(lines) < LINES:
        lines.append('')
    assert len(lines) == LINES, lines
    return lines


def program(rng, edges):
    out = ['#include "out.h"', 'int x[20][20], y[20][20];', 'int z[24], w[24];', '']
    assert len(out) == FIRST - 1
    for k in range(FUNCTIONS):
        out += function(rng, k, edges)
    out += ['static void reset(void)', '{', '    int i, j;', '    for (i = 0; i < 20; i++)',
            '        for (j = 0; j < 20; j++) {', '            x[i][j] = (i * 7 + j * 3) % 11;',
            '            y[i][j] = (i * 5 + j * 13) % 17 - 8;', '        }', '    for (i = 0; i < 24; i++) {',
            '        z[i] = i % 5;', '        w[i] = (i * 11) % 9 - 4;', '    }', '}', '',
            'static unsigned check(void)', '{', '    unsigned h = 0;', '    int i, j;',
            '    for (i = 0; i < 20; i++)', '        for (j = 0; j < 20; j++)',
            '            h = h * 31 + (unsigned)x[i][j];', '    for (i = 0; i < 24; i++)',
            '        h = h * 31 + (unsigned)z[i];', '    return h;', '}', '', 'int main(void)', '{']
    for k in range(FUNCTIONS):
        for n, m in ARGS:
            out.append('    reset(); put_hex((unsigned)f%d(%d, %d)); put_hex(check());' % (k, n, m))
    out += ['    return 0;', '}']
    return '\n'.join(out) + '\n'


def unroll_list():
    """The list option that unrolls every function's loop."""
    return ','.join('%d=%d' % (FIRST + 4 + LINES * k, 2 + k % 3) for k in range(FUNCTIONS))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('folder')
    ap.add_argument('--seed', type=int, default=1)
    ap.add_argument('--programs', type=int, default=4)
    ap.add_argument('--list', action='store_true', help='print the list option and stop')
    args = ap.parse_args()
    if args.list:
        print('-Phopt,unroll:%s:' % unroll_list())
        return
    os.makedirs(args.folder, exist_ok=True)
    rng = random.Random(args.seed)
    for n in range(args.programs):
        with open(os.path.join(args.folder, 'unroll%d.c' % n), 'w') as f:
            f.write(program(rng, n == 0))


if __name__ == '__main__':
    main()
