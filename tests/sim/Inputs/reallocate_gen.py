"""Programs for the data reallocation: functions with many locals and units
with many static variables.

The reallocation lays out a table of every placed variable of a list (a
function's frame, the unit's uninitialized statics); without optimization
every local is placed.  Each program has functions of a number of locals
around and past the counts where the table outgrew a small allocation (19 to
22, 40, 100), of mixed types (char, short, int, long long, float, double,
pointers, arrays of ints, floats and doubles of several shapes, a structure),
some set by a call in their initializer, and as many static arrays and
scalars; each function computes from all of them and prints its result, so
that a variable moved over another shows.  The programs go into the folder
given, for tests/sim/run_programs.py (with --support naming the folder of
out.c).

usage: reallocate_gen.py FOLDER [--seed N] [--programs N]
"""
import argparse
import os
import random

TYPES = ['char', 'short', 'int', 'long long', 'float', 'double', 'int *', 'int[8]', 'double[6]', 'float[4][4]',
         'int[3][5]', 'struct pair']
COUNTS = [19, 20, 21, 22, 40, 100]


def declare(t, name):
    if '[' in t:
        base, _, dims = t.partition('[')
        return '%s %s[%s' % (base, name, dims)
    return '%s %s' % (t, name)


def value(t, name, k):
    """An expression of the variable's value, as an int."""
    if t == 'int *':
        return '*%s' % name
    if t == 'struct pair':
        return '(%s.a + %s.b)' % (name, name)
    if t.endswith(']'):
        dims = [int(d) for d in t[t.index('[') + 1:-1].split('][')]
        index = ''.join('[%d]' % ((k + n) % d) for n, d in enumerate(dims))
        return '(int)%s%s' % (name, index)
    return '(int)%s' % name


def setting(t, name, k, by_call):
    if t == 'int *':
        return ['    %s = &cells[%d];' % (name, k % 16)]
    if t == 'struct pair':
        return ['    %s.a = %d; %s.b = seed(%d);' % (name, k, name, k)]
    if t.endswith(']'):
        dims = [int(d) for d in t[t.index('[') + 1:-1].split('][')]
        loops, index = [], ''
        for n, d in enumerate(dims):
            loops.append('    ' + '    ' * n + 'for (i%d = 0; i%d < %d; i%d++)' % (n, n, d, n))
            index += '[i%d]' % n
        total = ' + '.join('i%d' % n for n in range(len(dims)))
        return loops + ['    ' + '    ' * len(dims) + '%s%s = %s + %d;' % (name, index, total, k)]
    return ['    %s = %s;' % (name, 'seed(%d)' % (k % 20) if by_call else str((k * 3 + 7) % 90))]


def function(rng, name, count):
    chosen = [rng.choice(TYPES) for _ in range(count)]
    lines = ['unsigned int %s(int k)' % name, '{', '    int i0, i1;']
    for n, t in enumerate(chosen):
        init = ' = seed(%d)' % n if t in ('int', 'long long', 'double') and rng.random() < 0.3 else ''
        lines.append('    %s%s;' % (declare(t, 'v%d' % n), init))
    lines.append('    unsigned int sum = (unsigned int)k;')
    for n, t in enumerate(chosen):
        lines += setting(t, 'v%d' % n, n, rng.random() < 0.2)
    for n, t in enumerate(chosen):
        lines.append('    sum = sum * 3u + (unsigned int)%s;' % value(t, 'v%d' % n, n))
    lines.append('    return sum;')
    lines.append('}')
    return '\n'.join(lines)


def statics(rng, count):
    decls, uses = [], []
    for n in range(count):
        t = rng.choice(['int', 'char', 'double', 'int[12]', 'float[4][4]', 'short[6]'])
        decls.append('static %s;' % declare(t, 's%d' % n))
        if t.endswith(']'):
            dims = [int(d) for d in t[t.index('[') + 1:-1].split('][')]
            index = ''.join('[%d]' % (d - 1) for d in dims)
            uses.append('    s%d%s = %d; sum = sum * 5u + (unsigned int)s%d%s;' % (n, index, n + 1, n, index))
        else:
            uses.append('    s%d = %d; sum = sum * 5u + (unsigned int)s%d;' % (n, n + 2, n))
    return decls, uses


def program(rng):
    parts = ['#include "out.h"', 'struct pair { int a; int b; };', 'int cells[16];',
             'int seed(int x) { return x * 5 + 1; }']
    counts = rng.sample(COUNTS, 3)
    decls, uses = statics(rng, rng.choice(COUNTS))
    parts += decls
    names = []
    for n, c in enumerate(counts):
        parts.append(function(rng, 'f%d' % n, c))
        names.append('f%d' % n)
    body = ['int main(void)', '{', '    int i;', '    unsigned int sum = 0;', '    for (i = 0; i < 16; i++)', '        cells[i] = i * i;']
    body += uses
    body.append('    put_hex(sum);')
    for n in names:
        body.append('    put_hex(%s(%d));' % (n, rng.randint(1, 9)))
    body += ['    return 0;', '}']
    parts.append('\n'.join(body))
    return '\n\n'.join(parts) + '\n'


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('folder')
    ap.add_argument('--seed', type=int, default=1)
    ap.add_argument('--programs', type=int, default=4)
    args = ap.parse_args()
    os.makedirs(args.folder, exist_ok=True)
    for k in range(args.programs):
        seed = args.seed + k
        with open(os.path.join(args.folder, 'realloc%d.c' % seed), 'w') as f:
            f.write(program(random.Random(seed)))


if __name__ == '__main__':
    main()
